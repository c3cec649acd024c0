// Four producer threads dispatch 4 million actions in all while the main
// thread pumps GameThreadQueue::Update; the figure is actions per second from
// the first dispatch to the last action run.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

#include "boot/game_thread_queue.h"

namespace {

void BM_DispatchAndPump(benchmark::State& state) {
  constexpr int kThreads = 4;
  const int64_t total = state.range(0);
  const int64_t per_thread = total / kThreads;
  corvid::GameThreadQueue::Init();
  for (auto _ : state) {
    // A plain integer is enough: the producers only capture its address, and the increments happen
    // inside Update on this thread.
    int64_t ran = 0;
    std::atomic<bool> go{false};
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t) {
      producers.emplace_back([&] {
        // Producers spin here until all four exist, so that the early ones do not dispatch alone
        // while the rest are being created.
        while (!go.load(std::memory_order_acquire)) {
        }
        for (int64_t i = 0; i < per_thread; ++i) corvid::GameThreadQueue::Dispatch([&ran] { ++ran; });
      });
    }
    // The wait is for per_thread * kThreads and not for total, because the division may drop a
    // remainder: a total of 10 gives 2 per thread, and a wait for 10 instead of 8 would never end.
    go.store(true, std::memory_order_release);
    while (ran < per_thread * kThreads) corvid::GameThreadQueue::Update();
    // Needed even though every action has run, as destroying a joinable std::thread terminates the
    // program.
    for (auto& p : producers) p.join();
  }
  corvid::GameThreadQueue::Shutdown();
  state.SetItemsProcessed(state.iterations() * per_thread * kThreads);
  state.counters["actions_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * per_thread * kThreads), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DispatchAndPump)->Arg(4'000'000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

void BM_SingleThreadDispatchPump(benchmark::State& state) {
  corvid::GameThreadQueue::Init();
  // Declared outside the loop, so the reference each action holds stays valid until after
  // Shutdown.
  int64_t ran = 0;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) corvid::GameThreadQueue::Dispatch([&ran] { ++ran; });
    corvid::GameThreadQueue::Update();
  }
  corvid::GameThreadQueue::Shutdown();
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_SingleThreadDispatchPump);

}  // namespace

BENCHMARK_MAIN();
