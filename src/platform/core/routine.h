#pragma once
// Routines: resumable tasks as C++20 coroutines, advanced by the engine once
// per frame (after every Update, before LateUpdate). A function returning
// Routine may co_await:
//   WaitForSeconds{s}          s seconds of the scaled game clock
//   WaitForSecondsRealtime{s}  s seconds of real time
//   NextFrame{}                one frame
//   WaitUntil{pred}            until pred() is true (checked once a frame)
//   a RoutineHandle            until that routine has ended
//   another Routine            runs it as a nested step: its first step runs
//                              at once, the caller goes on as soon as it ends,
//                              and an exception in it goes on in the caller
// Every wait lasts at least until the next frame. A Routine does nothing until
// it is started (Component::StartRoutine); an exception that leaves a started
// routine is written to the log and ends it. Main thread only.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace corvid {

class Component;
class RoutineScheduler;
struct RoutinePromiseBase;

// What a RoutineHandle sees of a started routine, alive past its end.
struct RoutineStatus {
  bool done = false;
  bool failed = false;
  bool stopped = false;  // ended by StopRoutine or with its component
  std::string error;     // what() of the exception that ended it
  std::exception_ptr exception;
  RoutinePromiseBase* promise = nullptr;  // while it runs
};

enum class RoutineWait : uint8_t { None, Frame, GameTime, RealTime, Condition, Routine };

struct RoutinePromiseBase {
  // The wait the routine is suspended on; every wait needs frame > wait_frame.
  RoutineWait wait = RoutineWait::None;
  bool running = false;      // inside resume() right now
  bool stop = false;         // to be destroyed once it is no longer running
  bool awaited = false;      // a nested step: the caller takes its exception
  int64_t wait_frame = 0;
  double wait_until = 0;
  std::function<bool()> condition;
  std::shared_ptr<RoutineStatus> other;
  std::shared_ptr<RoutineStatus> status;
  RoutinePromiseBase* continuation = nullptr;  // the caller of a nested step
  Component* owner = nullptr;
  RoutinePromiseBase* prev = nullptr;  // the owner's list of routines
  RoutinePromiseBase* next = nullptr;
  int32_t slot = -1;  // index in the scheduler's list
  std::coroutine_handle<> Coroutine() const { return self; }
  std::coroutine_handle<> self;
  void SetWait(RoutineWait kind);
};

class Routine {
 public:
  struct promise_type : RoutinePromiseBase {
    promise_type() { self = std::coroutine_handle<promise_type>::from_promise(*this); }
    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };

  Routine() = default;
  Routine(Routine&& other) noexcept : h_(std::exchange(other.h_, {})) {}
  Routine& operator=(Routine&& other) noexcept;
  ~Routine();
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;

  bool Valid() const { return static_cast<bool>(h_); }
  // Takes the coroutine out (the scheduler owns it from then on).
  std::coroutine_handle<promise_type> Release() { return std::exchange(h_, {}); }

  // Nested step: `co_await Child();`.
  struct Awaiter {
    Routine* routine;
    std::shared_ptr<RoutineStatus> status;
    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<promise_type> caller);
    void await_resume();
  };
  Awaiter operator co_await() && { return Awaiter{this, nullptr}; }

 private:
  explicit Routine(std::coroutine_handle<promise_type> h) : h_(h) {}
  std::coroutine_handle<promise_type> h_;
};

// A started routine. Reads as done once it has ended, for any reason.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  explicit RoutineHandle(std::shared_ptr<RoutineStatus> status) : status_(std::move(status)) {}
  bool Valid() const { return status_ != nullptr; }
  bool Done() const { return !status_ || status_->done; }
  bool Failed() const { return status_ && status_->failed; }
  bool Stopped() const { return status_ && status_->stopped; }
  const std::string& Error() const;
  const std::shared_ptr<RoutineStatus>& Status() const { return status_; }

  struct Awaiter {
    std::shared_ptr<RoutineStatus> status;
    bool await_ready() const noexcept { return !status || status->done; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> caller);
    void await_resume() const noexcept {}
  };
  Awaiter operator co_await() const { return Awaiter{status_}; }

 private:
  std::shared_ptr<RoutineStatus> status_;
};

struct WaitForSeconds {
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<Routine::promise_type> h) const;
  void await_resume() const noexcept {}
};

struct WaitForSecondsRealtime {
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<Routine::promise_type> h) const;
  void await_resume() const noexcept {}
};

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<Routine::promise_type> h) const;
  void await_resume() const noexcept {}
};

// g++ 12 destroys a lambda temporary that is written inside a co_await
// expression twice, so a predicate whose captures need destruction (a
// shared_ptr, a string) must be made outside the co_await:
//   WaitUntil done{[op] { return op->Done(); }};
//   co_await done;
// Predicates that capture only references and pointers may stand inline.
struct WaitUntil {
  template <class F>
  explicit WaitUntil(F&& f) : condition(std::forward<F>(f)) {}
  std::function<bool()> condition;
  bool await_ready() const { return false; }
  void await_suspend(std::coroutine_handle<Routine::promise_type> h);
  void await_resume() const noexcept {}
};

// Advances started routines from one flat list. One per EngineLoop; also usable
// alone (tests, tools) with an explicit frame and clocks.
class RoutineScheduler {
 public:
  RoutineScheduler();
  ~RoutineScheduler();  // destroys every routine still suspended
  RoutineScheduler(const RoutineScheduler&) = delete;
  RoutineScheduler& operator=(const RoutineScheduler&) = delete;

  // Runs the first step now; `owner` (may be null) ends it when destroyed.
  RoutineHandle Start(Routine routine, Component* owner);
  void Stop(const RoutineHandle& handle);
  void StopAll(Component* owner);

  // Resumes every routine whose wait is over at this frame and these clocks.
  void Tick(int64_t frame, double game_time, double real_time);
  size_t Count() const;

  // The scheduler of the running EngineLoop, or the one set with SetCurrent.
  static RoutineScheduler* Current();
  static void SetCurrent(RoutineScheduler* scheduler);
  // Clocks a waiting routine measures against (those of the last Tick, or the
  // engine's Time when an engine runs).
  int64_t Frame() const { return frame_; }
  double GameTime() const { return game_time_; }
  double RealTime() const { return real_time_; }
  void SetClock(int64_t frame, double game_time, double real_time);

 private:
  friend struct Routine::Awaiter;
  void Step(RoutinePromiseBase* p);  // resume once, then settle
  void Finish(RoutinePromiseBase* p);
  void EndAndResumeCaller(RoutinePromiseBase* p);  // a nested step's caller goes on at once
  void FailInWait(RoutinePromiseBase* p, std::exception_ptr e);  // a WaitUntil predicate threw
  void Link(RoutinePromiseBase* p);
  void Unlink(RoutinePromiseBase* p);
  std::vector<RoutinePromiseBase*> list_;
  int64_t frame_ = 0;
  double game_time_ = 0;
  double real_time_ = 0;
  size_t live_ = 0;
};

}  // namespace corvid
