#include "network/socket_service.h"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace corvid::net {

namespace {

// One thread runs every connection's completions: they only decode and
// queue, and with a single thread asio hands a completion to the thread that
// saw it instead of waking a second one (a context switch per read).
constexpr int kWorkers = 1;
constexpr std::chrono::microseconds kPollWindow{100};

struct SocketService {
  asio::io_context io{kWorkers};
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
  std::vector<std::thread> threads;

  void Start() {
    for (int i = 0; i < kWorkers; ++i) threads.emplace_back([this] { RunPolling(io); });
  }
  void Stop() {
    work.reset();
    io.stop();
    for (auto& t : threads) t.join();
    threads.clear();
  }
};

SocketService* g_service = nullptr;

}  // namespace

void RunPolling(asio::io_context& io) {
  using Clock = std::chrono::steady_clock;
  while (!io.stopped()) {
    if (io.run_one() == 0) return;
    auto until = Clock::now() + kPollWindow;
    while (!io.stopped() && Clock::now() < until) {
      if (io.poll() != 0) until = Clock::now() + kPollWindow;
    }
  }
}

asio::io_context& SocketIoContext() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Never destroyed: connections still registered at exit hold sockets of
    // this context, and the static destructors run in no order we control.
    // The threads are stopped and joined before any of them runs.
    g_service = new SocketService;
    g_service->Start();
    std::atexit([] { g_service->Stop(); });
  });
  return g_service->io;
}

}  // namespace corvid::net
