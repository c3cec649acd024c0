/*
 * Runs submitted functions on worker threads that share one queue under a mutex. Submit appends an
 * item and wakes a worker; Work takes items from the front, runs them outside the lock and counts
 * them in busy_, which WaitIdle reads together with the queue. Shutdown sets stopping_, after
 * which Submit refuses, and the workers leave once the queue is drained.
 */
#include "platform/io/thread_pool.h"


#include <algorithm>

#include "platform/core/log.h"

namespace corvid {

ThreadPool::ThreadPool(size_t threads) {
  if (threads == 0) threads = std::max<size_t>(2, std::thread::hardware_concurrency());
  workers_.reserve(threads);
  for (size_t i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
}

ThreadPool::~ThreadPool() { Shutdown(); }

void ThreadPool::Shutdown() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : workers_) {
    // A work item may itself call Shutdown; a thread cannot join itself, so its own entry is
    // skipped.
    if (t.joinable() && t.get_id() != std::this_thread::get_id()) t.join();
  }
}

ThreadPool& ThreadPool::Shared() {
  // A few threads: the pool carries downloads and loads, not number crunching.
  // Never destroyed: work items may still run while other statics go away.
  static ThreadPool* pool = new ThreadPool(std::clamp<size_t>(std::thread::hardware_concurrency(), 2, 4));
  return *pool;
}

bool ThreadPool::Submit(std::function<void()> work) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return false;
    queue_.push_back(std::move(work));
  }
  wake_.notify_one();
  return true;
}

void ThreadPool::WaitIdle() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return queue_.empty() && busy_ == 0; });
}

void ThreadPool::Work() {
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and everything queued is done
      work = std::move(queue_.front());
      queue_.pop_front();
      // Counted under the same lock as the pop, so WaitIdle cannot see an empty queue while this
      // item is still to run.
      ++busy_;
    }
    try {
      work();
    } catch (const std::exception& e) {
      Log::Exception(std::string("thread pool work item: ") + e.what());
    } catch (...) {
      Log::Exception("thread pool work item: unknown exception");
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      --busy_;
      if (queue_.empty() && busy_ == 0) idle_.notify_all();
    }
  }
}

}  // namespace corvid
