// Cost of one engine frame with 10,000 components that each have a per-frame
// call, against a plain loop over the same virtual calls on the same objects;
// and of destroying 10,000 roots in creation order against reverse order.
// The "ratio" counter is engine frame time / plain loop time, each the best of
// interleaved rounds so that a busy machine does not tilt it. The plain loop
// makes real virtual calls, as the engine must: the compiler is kept from
// guessing the one type it sees here and inlining it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/engine_loop.h"
#include "platform/core/scene_object.h"

namespace corvid {
namespace {

constexpr int kComponents = 10000;

class Ticker : public Component {
 public:
  void Update() override { ++ticks; }
  int64_t ticks = 0;
};

// Calls the protected per-frame moment the way the engine does: a virtual
// call on a Component pointer.
struct UpdateCall : Component {
  static void Call(Component* c) { (c->*&UpdateCall::Update)(); }
};

struct World {
  EngineLoop engine;
  std::vector<Component*> tickers;
  World() {
    tickers.reserve(kComponents);
    for (int i = 0; i < kComponents; ++i) tickers.push_back(SceneObject::Create("t")->AddComponent<Ticker>());
    engine.Step(1.0 / 60.0);  // every Start done
  }
};

__attribute__((noinline, optimize("no-devirtualize-speculatively"))) void PlainLoop(
    const std::vector<Component*>& tickers) {
  for (Component* c : tickers) UpdateCall::Call(c);
}

void BM_PlainVirtualLoop(benchmark::State& state) {
  World world;
  for (auto _ : state) PlainLoop(world.tickers);
  state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_PlainVirtualLoop);

void BM_EngineFrame(benchmark::State& state) {
  World world;
  for (auto _ : state) world.engine.Step(1.0 / 60.0);
  state.SetItemsProcessed(state.iterations() * kComponents);
  using Clock = std::chrono::steady_clock;
  double best_engine = 1e30, best_plain = 1e30;
  for (int round = 0; round < 30; ++round) {
    auto t0 = Clock::now();
    for (int i = 0; i < 100; ++i) world.engine.Step(1.0 / 60.0);
    auto t1 = Clock::now();
    for (int i = 0; i < 100; ++i) PlainLoop(world.tickers);
    auto t2 = Clock::now();
    best_engine = std::min(best_engine, std::chrono::duration<double>(t1 - t0).count());
    best_plain = std::min(best_plain, std::chrono::duration<double>(t2 - t1).count());
  }
  state.counters["ratio"] = best_engine / best_plain;
}
BENCHMARK(BM_EngineFrame);

// 10,000 root objects destroyed at once, in the order they were made or the
// reverse. The "ratio" counter is creation order / reverse order, each the
// best of interleaved rounds; the goal is within 1.5.
constexpr int kRoots = 10000;

double DestroyRootsSeconds(bool creation_order) {
  EngineLoop engine;
  std::vector<SceneObject*> roots;
  roots.reserve(kRoots);
  for (int i = 0; i < kRoots; ++i) roots.push_back(SceneObject::Create("r"));
  if (!creation_order) std::reverse(roots.begin(), roots.end());
  const auto t0 = std::chrono::steady_clock::now();
  for (SceneObject* r : roots) Object::DestroyImmediate(r);
  const auto t1 = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(engine.Roots().size());
  return std::chrono::duration<double>(t1 - t0).count();
}

void BM_DestroyRoots(benchmark::State& state) {
  const bool creation_order = state.range(0) == 1;
  for (auto _ : state) {
    state.PauseTiming();
    EngineLoop engine;
    std::vector<SceneObject*> roots;
    roots.reserve(kRoots);
    for (int i = 0; i < kRoots; ++i) roots.push_back(SceneObject::Create("r"));
    if (!creation_order) std::reverse(roots.begin(), roots.end());
    state.ResumeTiming();
    for (SceneObject* r : roots) Object::DestroyImmediate(r);
    state.PauseTiming();
    benchmark::DoNotOptimize(engine.Roots().size());
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRoots);
  double best_creation = 1e30, best_reverse = 1e30;
  for (int round = 0; round < 10; ++round) {
    best_creation = std::min(best_creation, DestroyRootsSeconds(true));
    best_reverse = std::min(best_reverse, DestroyRootsSeconds(false));
  }
  state.counters["ratio"] = best_creation / best_reverse;
}
BENCHMARK(BM_DestroyRoots)->ArgName("creation_order")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvid

BENCHMARK_MAIN();
