// EasyTouch.Update with ten fingers down and moving: the time of one frame's
// gesture processing and the heap allocations it makes once warm (counted by
// replacing operator new), the device's side of the frame included. Goal: <= 2 us a frame, 0 allocations.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "input/easy_touch.h"
#include "platform/app/application.h"
#include "platform/core/engine_loop.h"
#include "platform/input/input.h"

#include "heap_count.h"

using namespace corvid;

static void TenFingersMoving(benchmark::State& state) {
  Input::Reset();
  Application::SetPlatform(RuntimePlatform::Android);
  EngineLoop engine;
  EasyTouch::Init();
  for (int f = 0; f < 10; ++f) Input::FeedTouchDown(f, {100.0f + 150 * f, 500});
  engine.Step(1.0 / 60);
  EasyTouch::Update();
  float x = 0;
  auto frame = [&] {
    x += 1;
    for (int f = 0; f < 10; ++f) Input::FeedTouchMove(f, {100.0f + 150 * f + x, 500 + x});
    Input::BeginFrame(x);  // the frame's touches, as the engine makes them
  };
  for (int i = 0; i < 100; ++i) {  // warm: every finger drags, the two-finger gesture runs
    frame();
    EasyTouch::Update();
  }
  // Timed with the feeding and the frame's touch list included (a pause per
  // iteration would cost more than the frame itself), so this is an upper bound.
  const long before = g_allocations.load();
  for (auto _ : state) {
    frame();
    EasyTouch::Update();
  }
  state.counters["allocations_per_frame"] =
      benchmark::Counter(static_cast<double>(g_allocations.load() - before) / state.iterations());
  EasyTouch::Shutdown();
  Input::Reset();
}
BENCHMARK(TenFingersMoving)->Unit(benchmark::kNanosecond);

BENCHMARK_MAIN();
