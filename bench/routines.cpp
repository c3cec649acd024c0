// 100,000 routines, each waiting one frame at a time: the cost of resuming
// one routine ("ns_per_routine" = frame time / routines).
#include <benchmark/benchmark.h>

#include <chrono>

#include "platform/core/component.h"
#include "platform/core/engine_loop.h"
#include "platform/core/scene_object.h"

namespace corvid {
namespace {

constexpr int kRoutines = 100000;

class Host : public Component {};

// The routine never finishes: each resumption adds one to the counter and waits again, so the
// counter must stay valid for as long as the engine is stepped.
Routine EveryFrame(int64_t* counter) {
  for (;;) {
    ++*counter;
    co_await NextFrame{};
  }
}

void BM_RoutinesWaitingOneFrame(benchmark::State& state) {
  EngineLoop engine;
  Host* host = SceneObject::Create("host")->AddComponent<Host>();
  int64_t counter = 0;
  for (int i = 0; i < kRoutines; ++i) host->StartRoutine(EveryFrame(&counter));
  // One step before the clock starts keeps the first frame after the launch out of the figures.
  engine.Step(1.0 / 60.0);
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) engine.Step(1.0 / 60.0);
  const auto t1 = std::chrono::steady_clock::now();
  state.SetItemsProcessed(state.iterations() * kRoutines);
  // The clock readings span the whole loop, so the total is divided by frames and routines: a 2 ms
  // frame gives 20 ns.
  state.counters["ns_per_routine"] = std::chrono::duration<double, std::nano>(t1 - t0).count() /
                                     (static_cast<double>(state.iterations()) * kRoutines);
  benchmark::DoNotOptimize(counter);
}
BENCHMARK(BM_RoutinesWaitingOneFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvid

BENCHMARK_MAIN();
