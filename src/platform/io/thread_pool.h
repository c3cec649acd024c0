#pragma once
// A fixed set of worker threads running work items in submission order.
// Submit from any thread; a work item that throws is written to the log.
// The destructor finishes the queued items, then joins.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/data/error.h"

namespace corvid {

class ThreadPool {
 public:
  explicit ThreadPool(size_t threads = 0);  // 0: hardware threads, at least 2
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // The process-wide pool the engine's asynchronous work uses. It lives until
  // the process ends; web requests shut it down at exit before the TLS
  // library's own cleanup runs.
  static ThreadPool& Shared();

  // False when the pool is shutting down (the item is not run).
  bool Submit(std::function<void()> work);
  // A future of the result; the exception of the work item travels in it.
  template <class F>
  auto Run(F work) -> std::future<decltype(work())> {
    using R = decltype(work());
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(work));
    auto future = task->get_future();
    if (!Submit([task] { (*task)(); })) {
      std::promise<R> failed;
      failed.set_exception(std::make_exception_ptr(Error("thread pool stopped")));
      return failed.get_future();
    }
    return future;
  }
  // Blocks until every item submitted so far has finished.
  void WaitIdle();
  // Finishes the queued items and joins the threads; Submit refuses work from
  // then on. The destructor does it too.
  void Shutdown();
  size_t Size() const { return workers_.size(); }

 private:
  void Work();
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> workers_;
  size_t busy_ = 0;
  bool stopping_ = false;
};

}  // namespace corvid
