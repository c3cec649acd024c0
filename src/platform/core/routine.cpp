/*
 * Runs routines cooperatively on one thread. Start takes the coroutine frame out of a Routine,
 * runs it to its first wait and lists it if it is still suspended. Each wait's await_suspend
 * records in the promise what to wait for; Tick tests that record and resumes through Step. Finish
 * destroys a started frame, while the shared RoutineStatus lives on for handles. The awaiters find
 * their scheduler through current_scheduler, so SetCurrent has to come before a routine waits.
 */
#include "platform/core/routine.h"

#include <stdexcept>

#include "platform/core/component.h"
#include "platform/core/log.h"

namespace corvid {

namespace {
RoutineScheduler* current_scheduler = nullptr;

RoutineScheduler& Scheduler() {
  if (current_scheduler == nullptr) throw std::logic_error("a routine waited with no scheduler running");
  return *current_scheduler;
}

const std::string kNoError;
}  // namespace

// Tick passes over a promise while wait_frame >= frame, so a wait begun in frame 7 is first tested
// in frame 8, even for zero seconds.
void RoutinePromiseBase::SetWait(RoutineWait kind) {
  wait = kind;
  wait_frame = Scheduler().Frame();
}

namespace {
std::string ExceptionText(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "unknown exception";
  }
}
}  // namespace

// Start has set status before the first resume, so it can be written here. Returning leads to
// final_suspend, where Step sees done() and finishes the routine.
void Routine::promise_type::unhandled_exception() {
  std::exception_ptr e = std::current_exception();
  const std::string text = ExceptionText(e);
  status->failed = true;
  status->error = text;
  status->exception = e;
  // A nested step's caller receives the exception and reports it.
  if (!awaited) Log::Exception(text);
}

Routine& Routine::operator=(Routine&& other) noexcept {
  if (this != &other) {
    if (h_) h_.destroy();
    h_ = std::exchange(other.h_, {});
  }
  return *this;
}

Routine::~Routine() {
  if (h_) h_.destroy();
}

// Returning false resumes the caller at once, which covers a child that was empty or ended in its
// first step. After a child that still waits, true leaves the caller suspended until
// EndAndResumeCaller follows continuation.
bool Routine::Awaiter::await_suspend(std::coroutine_handle<promise_type> caller) {
  RoutineScheduler& s = Scheduler();
  // Stopped while running (its component went): the nested step never starts
  // (it would run on with no owner); it goes with the caller's frame.
  if (caller.promise().stop) return true;
  // Set before Start, because the child may throw in its first step and unhandled_exception reads
  // the flag to decide about logging.
  if (routine->Valid()) routine->h_.promise().awaited = true;
  status = s.Start(std::move(*routine), caller.promise().owner).Status();
  if (!status || status->done) return false;
  caller.promise().other = status;
  caller.promise().SetWait(RoutineWait::Routine);
  status->promise->continuation = &caller.promise();
  return true;
}

void Routine::Awaiter::await_resume() {
  if (status && status->failed && status->exception) std::rethrow_exception(status->exception);
}

const std::string& RoutineHandle::Error() const { return status_ ? status_->error : kNoError; }

// Sets no continuation: Tick polls the status instead, so the caller goes on in a later frame and
// an exception of the awaited routine does not reach it.
void RoutineHandle::Awaiter::await_suspend(std::coroutine_handle<Routine::promise_type> caller) {
  caller.promise().other = status;
  caller.promise().SetWait(RoutineWait::Routine);
}

void WaitForSeconds::await_suspend(std::coroutine_handle<Routine::promise_type> h) const {
  // An absolute deadline: at game time 2.0 a wait of 0.5 is over at the first later Tick whose
  // clock reads 2.5 or more.
  h.promise().wait_until = Scheduler().GameTime() + seconds;
  h.promise().SetWait(RoutineWait::GameTime);
}

void WaitForSecondsRealtime::await_suspend(std::coroutine_handle<Routine::promise_type> h) const {
  h.promise().wait_until = Scheduler().RealTime() + seconds;
  h.promise().SetWait(RoutineWait::RealTime);
}

void NextFrame::await_suspend(std::coroutine_handle<Routine::promise_type> h) const {
  h.promise().SetWait(RoutineWait::Frame);
}

void WaitUntil::await_suspend(std::coroutine_handle<Routine::promise_type> h) {
  h.promise().condition = std::move(condition);
  h.promise().SetWait(RoutineWait::Condition);
}

RoutineScheduler::RoutineScheduler() = default;

RoutineScheduler::~RoutineScheduler() {
  for (RoutinePromiseBase* p : list_) {
    if (p == nullptr) continue;
    p->slot = -1;
    p->stop = true;
    Finish(p);
  }
  if (current_scheduler == this) current_scheduler = nullptr;
}

RoutineScheduler* RoutineScheduler::Current() { return current_scheduler; }
void RoutineScheduler::SetCurrent(RoutineScheduler* scheduler) { current_scheduler = scheduler; }

void RoutineScheduler::SetClock(int64_t frame, double game_time, double real_time) {
  frame_ = frame;
  game_time_ = game_time;
  real_time_ = real_time;
}

size_t RoutineScheduler::Count() const { return live_; }

void RoutineScheduler::Link(RoutinePromiseBase* p) {
  Component* owner = p->owner;
  if (owner == nullptr) return;
  p->prev = nullptr;
  p->next = owner->routines_;
  if (owner->routines_ != nullptr) owner->routines_->prev = p;
  owner->routines_ = p;
}

void RoutineScheduler::Unlink(RoutinePromiseBase* p) {
  Component* owner = p->owner;
  // Unlink clears owner, so the second call from Finish does nothing for a routine StopAll has
  // already unlinked.
  if (owner == nullptr) return;
  if (p->prev != nullptr) p->prev->next = p->next;
  else owner->routines_ = p->next;
  if (p->next != nullptr) p->next->prev = p->prev;
  p->prev = p->next = nullptr;
  p->owner = nullptr;
}

RoutineHandle RoutineScheduler::Start(Routine routine, Component* owner) {
  auto h = routine.Release();
  if (!h) return {};
  RoutinePromiseBase* p = &h.promise();
  p->status = std::make_shared<RoutineStatus>();
  p->status->promise = p;
  p->owner = owner;
  Link(p);
  ++live_;
  // Taken before Step, which may destroy the frame and p with it; Done() then reads the shared
  // status.
  RoutineHandle handle(p->status);
  Step(p);
  if (!handle.Done()) {
    p->slot = static_cast<int32_t>(list_.size());
    list_.push_back(p);
  }
  return handle;
}

void RoutineScheduler::Step(RoutinePromiseBase* p) {
  p->running = true;
  p->wait = RoutineWait::None;
  p->self.resume();
  p->running = false;
  if (!p->stop && !p->self.done()) return;
  EndAndResumeCaller(p);
}

void RoutineScheduler::EndAndResumeCaller(RoutinePromiseBase* p) {
  // Read first, since Finish destroys the frame that holds p. Step may end the caller as well, so
  // in a chain of nested steps several can finish in one Tick.
  RoutinePromiseBase* caller = p->continuation;
  Finish(p);
  // The caller of a nested step goes on in the same frame.
  if (caller != nullptr && !caller->stop && !caller->running && caller->wait == RoutineWait::Routine) {
    caller->other.reset();
    Step(caller);
  }
}

// The predicate ran outside the coroutine, so unhandled_exception does not see this exception. The
// same status is filled in here, before Finish, which would otherwise mark the routine as stopped.
void RoutineScheduler::FailInWait(RoutinePromiseBase* p, std::exception_ptr e) {
  const std::string text = ExceptionText(e);
  p->status->failed = true;
  p->status->error = text;
  p->status->exception = e;
  if (!p->awaited) Log::Exception(text);
  EndAndResumeCaller(p);
}

void RoutineScheduler::Finish(RoutinePromiseBase* p) {
  RoutineStatus& status = *p->status;
  if (!p->self.done() && !status.failed) status.stopped = true;
  status.done = true;
  status.promise = nullptr;
  Unlink(p);
  // Emptied, not erased, so that the indices held by Tick and by the other slots stay valid until
  // Tick compacts the list.
  if (p->slot >= 0) list_[p->slot] = nullptr;
  // A nested step that outlives its caller must not resume it, and with no
  // caller left to take its exception it reports one itself. A routine that
  // only waited on another's handle is not that one's caller.
  if (p->wait == RoutineWait::Routine && p->other && p->other->promise != nullptr &&
      p->other->promise->continuation == p) {
    p->other->promise->continuation = nullptr;
    p->other->promise->awaited = false;
  }
  --live_;
  auto keep = std::move(p->status);  // the frame goes, the status stays for handles
  p->self.destroy();
}

void RoutineScheduler::Stop(const RoutineHandle& handle) {
  if (!handle.Valid()) return;
  RoutinePromiseBase* p = handle.Status()->promise;
  if (p == nullptr) return;
  if (p->running) {
    p->stop = true;
    return;
  }
  // A stopped child does not resume its caller here; a later Tick finds other->done and lets the
  // caller go on without an exception.
  Finish(p);
}

void RoutineScheduler::StopAll(Component* owner) {
  RoutinePromiseBase* p = owner->routines_;
  while (p != nullptr) {
    RoutinePromiseBase* next = p->next;
    if (p->running) {
      // Ends when its resume returns; it no longer belongs to the owner.
      p->stop = true;
      Unlink(p);
    } else {
      Finish(p);
    }
    p = next;
  }
}

void RoutineScheduler::Tick(int64_t frame, double game_time, double real_time) {
  SetClock(frame, game_time, real_time);
  // Routines started during the pass land beyond n and wait for the next Tick.
  const size_t n = list_.size();
  for (size_t i = 0; i < n; ++i) {
    RoutinePromiseBase* p = list_[i];
    if (p == nullptr || p->wait_frame >= frame) continue;
    bool ready = false;
    switch (p->wait) {
      case RoutineWait::None:
      case RoutineWait::Frame:
        ready = true;
        break;
      case RoutineWait::GameTime:
        ready = game_time >= p->wait_until;
        break;
      case RoutineWait::RealTime:
        ready = real_time >= p->wait_until;
        break;
      case RoutineWait::Routine:
        ready = !p->other || p->other->done;
        break;
      case RoutineWait::Condition:
        try {
          ready = !p->condition || p->condition();
        } catch (...) {
          // As if the routine itself had thrown: a nested step's caller
          // receives the exception and goes on; any exception, not only std ones.
          FailInWait(p, std::current_exception());
          continue;
        }
        break;
    }
    if (!ready) continue;
    if (p->wait == RoutineWait::Condition) p->condition = nullptr;
    if (p->wait == RoutineWait::Routine) p->other.reset();
    Step(p);
  }
  // Keep order; routines started during the pass move down behind the rest.
  size_t w = 0;
  // The slot moves with the entry, since Finish clears by it: in [A, null, C], C goes from index 2
  // to 1 and its slot becomes 1.
  for (size_t i = 0; i < list_.size(); ++i) {
    RoutinePromiseBase* p = list_[i];
    if (p == nullptr) continue;
    if (w != i) {
      p->slot = static_cast<int32_t>(w);
      list_[w] = p;
    }
    ++w;
  }
  list_.resize(w);
}

}  // namespace corvid
