#include "boot/game_thread_queue.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "boot/exception_text.h"
#include "platform/core/log.h"
#include "platform/core/process_state.h"

namespace corvid {

namespace {

// A test-and-test-and-set lock with exponential back-off: the critical
// sections are a vector push or a swap, far shorter than a futex round trip,
// and backing off keeps producer threads from bouncing the lock's cache line
// (several times the throughput of std::mutex with four producers).
class SpinLock {
 public:
  void lock() noexcept {
    int backoff = 1;
    for (;;) {
      if (!flag_.exchange(true, std::memory_order_acquire)) return;
      do {
        for (int i = 0; i < backoff; ++i) Pause();
        if (backoff < kMaxBackoff) {
          backoff <<= 1;
        } else {
          std::this_thread::yield();  // the holder may be descheduled (few cores)
        }
      } while (flag_.load(std::memory_order_relaxed));
    }
  }
  void unlock() noexcept { flag_.store(false, std::memory_order_release); }

 private:
  static constexpr int kMaxBackoff = 1024;
  static void Pause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
  }
  std::atomic<bool> flag_{false};
};

struct QueueState {
  SpinLock lock;
  bool inited = false;  // guarded by lock
  std::vector<GameThreadQueue::Action> tasks;  // guarded by lock
  // Main thread only: the array of the last swap, kept for its capacity so
  // that a steady stream of actions allocates nothing.
  std::vector<GameThreadQueue::Action> running;
  bool updating = false;  // main thread only: an action that calls Update waits for the next frame
};

QueueState& State() {
  static QueueState* state = new QueueState;  // lives for the process: threads may outlive statics
  return *state;
}

}  // namespace

void GameThreadQueue::Init() {
  auto& s = State();
  std::lock_guard guard(s.lock);
  s.tasks.clear();
  s.inited = true;
}

void GameThreadQueue::Dispatch(Action task) {
  auto& s = State();
  {
    std::lock_guard guard(s.lock);
    if (s.inited) {
      s.tasks.push_back(std::move(task));
      return;
    }
  }
  // Destroy the rejected action outside the lock: its captures may be heavy.
  task = nullptr;
  Log::Warning("GameThreadQueue is not running: a dispatched action was dropped");
}

void GameThreadQueue::Update() {
  auto& s = State();
  if (s.updating) return;
  {
    std::lock_guard guard(s.lock);
    if (s.tasks.empty()) return;
    s.running.swap(s.tasks);
  }
  s.updating = true;
  for (auto& task : s.running) {
    try {
      task();
    } catch (...) {
      const ExceptionText e = DescribeCurrentException();
      Log::Error("GameThreadQueue receive a exception.\n error=" + e.message + " \n stack=" + e.stack);
    }
  }
  s.running.clear();
  s.updating = false;
}

void GameThreadQueue::Shutdown() {
  auto& s = State();
  std::vector<Action> dropped;
  {
    std::lock_guard guard(s.lock);
    s.inited = false;
    dropped.swap(s.tasks);
  }
}
CORVID_PROCESS_RESET(GameThreadQueue, &GameThreadQueue::Shutdown);

bool GameThreadQueue::IsInited() {
  auto& s = State();
  std::lock_guard guard(s.lock);
  return s.inited;
}

size_t GameThreadQueue::PendingCount() {
  auto& s = State();
  std::lock_guard guard(s.lock);
  return s.tasks.size();
}

}  // namespace corvid
