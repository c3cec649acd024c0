#include "platform/core/engine_loop.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <stdexcept>
#include <thread>

#include "platform/core/component.h"
#include "platform/input/input.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"

namespace corvid {

namespace {
std::mutex engine_mutex;  // held while the engine comes and goes, and by Post
// Atomic: other threads ask Current() (a request started on a worker) without the lock.
std::atomic<EngineLoop*> current_engine{nullptr};
std::atomic<bool> posted_any{false};

// The asynchronous work out, and the wake-up for those who wait on it. Never
// freed: a worker may end its work while the exit handlers run, after every
// static of this file would have been destroyed.
struct AsyncRegistry {
  std::atomic<int> pending{0};
  std::mutex mutex;  // with cv: a completion was posted or work ended
  std::condition_variable cv;
  std::mutex list_mutex;
  std::vector<EngineLoop::AsyncWork*> cancellable;
};
AsyncRegistry& Async() {
  static AsyncRegistry* registry = new AsyncRegistry;
  return *registry;
}

void NotifyAsync() {
  AsyncRegistry& a = Async();
  { std::lock_guard<std::mutex> lock(a.mutex); }
  a.cv.notify_all();
}

template <class F>
void Guarded(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    Log::Exception(e.what());
  } catch (...) {
    Log::Exception("unknown exception");
  }
}
}  // namespace

EngineLoop::EngineLoop() {
  std::lock_guard<std::mutex> lock(engine_mutex);
  if (current_engine != nullptr) throw std::logic_error("only one EngineLoop may exist at a time");
  current_engine = this;
  Time::S() = Time::State{};
  RoutineScheduler::SetCurrent(&routines_);
}

EngineLoop::~EngineLoop() {
  CancelAsyncWork();
  // From the back, so that each root leaves the end of the list. An OnDestroy
  // may create objects: a few more rounds take those too (a bounded number,
  // for one that creates another every time).
  for (int round = 0; round < 4 && !Roots().empty(); ++round) {
    std::vector<Handle<SceneObject>> roots(roots_.rbegin(), roots_.rend());
    for (auto& r : roots) {
      if (r) DestroyObjectNow(r.Get());
    }
    DestroyPending();
  }
  {
    std::lock_guard<std::mutex> lock(engine_mutex);
    current_engine = nullptr;
    posted_.clear();
  }
  if (RoutineScheduler::Current() == &routines_) RoutineScheduler::SetCurrent(nullptr);
}

EngineLoop* EngineLoop::Current() { return current_engine.load(); }

EngineLoop& EngineLoop::Instance() {
  EngineLoop* engine = current_engine.load();
  if (engine == nullptr) throw std::logic_error("no EngineLoop is running");
  return *engine;
}

bool EngineLoop::Post(std::function<void()> action) {
  std::lock_guard<std::mutex> lock(engine_mutex);
  EngineLoop* engine = current_engine.load();
  if (engine == nullptr) return false;
  {
    std::lock_guard<std::mutex> post_lock(engine->post_mutex_);
    engine->posted_.push_back(std::move(action));
  }
  posted_any.store(true, std::memory_order_release);
  NotifyAsync();
  return true;
}

EngineLoop::AsyncWork::AsyncWork(std::function<void()> cancel) : cancel_(std::move(cancel)) {
  AsyncRegistry& a = Async();
  a.pending.fetch_add(1);
  if (cancel_) {
    std::lock_guard<std::mutex> lock(a.list_mutex);
    a.cancellable.push_back(this);
  }
}

EngineLoop::AsyncWork::~AsyncWork() {
  AsyncRegistry& a = Async();
  if (cancel_) {
    std::lock_guard<std::mutex> lock(a.list_mutex);
    a.cancellable.erase(std::find(a.cancellable.begin(), a.cancellable.end(), this));
  }
  a.pending.fetch_sub(1);
  NotifyAsync();
}

int EngineLoop::PendingAsyncWork() { return Async().pending.load(); }

void EngineLoop::CancelAsyncWork() {
  AsyncRegistry& a = Async();
  {
    std::lock_guard<std::mutex> lock(a.list_mutex);
    for (AsyncWork* w : a.cancellable) w->cancel_();
  }
  // Cancelled work ends within moments. Waiting for it here keeps a request
  // from running on into the exit handlers of a program that is ending,
  // where what it touches on its way out may already be gone.
  const auto cancelled_all_ended = [&a] {
    std::lock_guard<std::mutex> lock(a.list_mutex);
    return a.cancellable.empty();
  };
  std::unique_lock<std::mutex> lock(a.mutex);
  if (!a.cv.wait_for(lock, std::chrono::seconds(kCancelWaitSeconds), cancelled_all_ended))
    Log::Warning("engine: asynchronous work still running " + std::to_string(kCancelWaitSeconds) +
                 " s after it was cancelled");
}

void EngineLoop::WaitForAsyncWork() {
  AsyncRegistry& a = Async();
  if (a.pending.load() == 0 || posted_any.load(std::memory_order_acquire)) return;
  std::unique_lock<std::mutex> lock(a.mutex);
  a.cv.wait_for(lock, std::chrono::seconds(1), [&a] {
    return a.pending.load() == 0 || posted_any.load(std::memory_order_acquire);
  });
}

namespace {
std::atomic<bool> quit_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);
}  // namespace
void EngineLoop::SetQuitRequested(bool quit) { quit_requested.store(quit); }
bool EngineLoop::QuitRequested() { return quit_requested.load(); }

void EngineLoop::Step(double dt) {
  Time::State& t = Time::S();
  BeginFrame(dt, t.real + dt);
  RunFrame();
}

bool EngineLoop::StepUntil(const std::function<bool()>& done, double dt, int max_frames) {
  for (int i = 0; i < max_frames; ++i) {
    if (done()) return true;
    WaitForAsyncWork();
    Step(dt);
  }
  return done();
}

int64_t EngineLoop::Run(const RunOptions& options) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const double real_offset = Time::S().real;
  auto last = start;
  auto next = start;
  int64_t frames = 0;
  while ((options.frames < 0 || frames < options.frames) && !QuitRequested()) {
    if (options.fast) {
      WaitForAsyncWork();
      Step(1.0 / 60.0);
    } else {
      const auto now = Clock::now();
      const double dt = frames == 0 ? 0.0 : std::chrono::duration<double>(now - last).count();
      last = now;
      BeginFrame(dt, real_offset + std::chrono::duration<double>(now - start).count());
      RunFrame();
      const int fps = options.fps > 0 ? options.fps : Time::TargetFrameRate();
      if (fps > 0) {
        next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
        const auto after = Clock::now();
        // After a stall, pace from now rather than racing to catch up.
        if (next < after) next = after;
        else std::this_thread::sleep_until(next);
      }
    }
    ++frames;
  }
  return frames;
}

void EngineLoop::BeginFrame(double unscaled_dt, double real_now) {
  Time::State& t = Time::S();
  const double clamped = std::min(std::max(0.0, unscaled_dt), t.max_delta);
  t.unscaled_delta = clamped;
  t.delta = clamped * t.scale;
  t.unscaled_time += clamped;
  t.time += t.delta;
  t.real = real_now;
  ++t.frame;
  routines_.SetClock(t.frame, t.time, t.real);
}

void EngineLoop::RunFrame() {
  RunPosted();
  // What the device (or a test) fed up to now becomes this frame's touches.
  Input::BeginFrame(Time::RealtimeSinceStartup());
  // Fixed steps follow the scaled clock; a long frame runs a bounded number.
  Time::State& t = Time::S();
  if (!beats_[2].empty()) {
    fixed_accumulator_ += t.delta;
    int steps = 0;
    while (fixed_accumulator_ >= t.fixed_delta && steps < 8) {
      fixed_accumulator_ -= t.fixed_delta;
      RunBeat<2>();
      ++steps;
    }
    if (steps == 8) fixed_accumulator_ = 0;
  }
  RunStarts();
  RunBeat<0>();
  routines_.Tick(t.frame, t.time, t.real);
  RunBeat<1>();
  if (scene_to_load_) {
    auto scene = std::move(scene_to_load_);
    Guarded([&] { LoadSceneNow(*scene); });
  }
  DestroyPending();
  for (int b = 0; b < 3; ++b) Compact(b);
}

void EngineLoop::RunPosted() {
  if (!posted_any.load(std::memory_order_acquire)) return;
  {
    std::lock_guard<std::mutex> lock(post_mutex_);
    posted_running_.swap(posted_);
    posted_any.store(false, std::memory_order_release);
  }
  for (auto& action : posted_running_) Guarded(action);
  posted_running_.clear();
}

void EngineLoop::RunStarts() {
  const size_t n = starts_.size();
  if (n == 0) return;
  for (size_t i = 0; i < n; ++i) {
    Component* c = starts_[i];
    if (c == nullptr) continue;
    c->start_slot_ = -1;
    starts_[i] = nullptr;
    c->started_ = true;
    Handle<Component> h(c);
    Guarded([c] { c->Start(); });
    if (h && c->live_) AddBeats(c);
  }
  // Components that became live during the starts wait for the next frame.
  size_t w = 0;
  for (size_t i = 0; i < starts_.size(); ++i) {
    if (Component* c = starts_[i]) {
      c->start_slot_ = static_cast<int32_t>(w);
      starts_[w++] = c;
    }
  }
  starts_.resize(w);
}

template <int kBeat>
void EngineLoop::RunBeat() {
  auto& list = beats_[kBeat];
  // Components that join during the pass wait in incoming_ so that the list
  // cannot move under the loop; slots that leave are cleared in place.
  iterating_[kBeat] = true;
  Component* const* it = list.data();
  Component* const* const end = it + list.size();
  for (; it != end; ++it) {
    Component* c = *it;
    if (c == nullptr) continue;
    try {
      if constexpr (kBeat == 0) c->Update();
      else if constexpr (kBeat == 1) c->LateUpdate();
      else c->FixedUpdate();
    } catch (const std::exception& e) {
      Log::Exception(e.what());
    } catch (...) {
      Log::Exception("unknown exception");
    }
  }
  iterating_[kBeat] = false;
  for (Component* c : incoming_[kBeat]) {
    c->slot_[kBeat] = static_cast<int32_t>(list.size());
    list.push_back(c);
  }
  incoming_[kBeat].clear();
}

void EngineLoop::Compact(int beat) {
  if (!beats_dirty_[beat]) return;
  auto& list = beats_[beat];
  size_t w = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    if (Component* c = list[i]) {
      c->slot_[beat] = static_cast<int32_t>(w);
      list[w++] = c;
    }
  }
  list.resize(w);
  beats_dirty_[beat] = false;
}

void EngineLoop::AddRoot(SceneObject* object) {
  if (root_holes_ * 2 > roots_.size()) CompactRoots();
  object->root_slot_ = static_cast<int32_t>(roots_.size());
  roots_.push_back(object);
}

void EngineLoop::RemoveRoot(SceneObject* object) {
  const int32_t slot = object->root_slot_;
  if (slot < 0) return;
  roots_[static_cast<size_t>(slot)] = nullptr;
  ++root_holes_;
  object->root_slot_ = -1;
}

void EngineLoop::CompactRoots() const {
  if (root_holes_ == 0) return;
  // In order: finding objects by name must not depend on which other roots
  // went away.
  size_t w = 0;
  for (SceneObject* r : roots_) {
    if (r == nullptr) continue;
    r->root_slot_ = static_cast<int32_t>(w);
    roots_[w++] = r;
  }
  roots_.resize(w);
  root_holes_ = 0;
}

void EngineLoop::Awaken(Component* c) {
  c->awake_ = true;
  Handle<Component> h(c);
  Guarded([c] { c->Awake(); });
  if (!h || c->destroyed_) return;
  SceneObject* o = c->object_;
  if (c->enabled_ && !c->live_ && o->ActiveInHierarchy() && !o->destroying_) Activate(c);
}

void EngineLoop::Activate(Component* c) {
  c->live_ = true;
  if (!c->started_) {
    if (c->start_slot_ < 0) {
      c->start_slot_ = static_cast<int32_t>(starts_.size());
      starts_.push_back(c);
    }
  } else {
    AddBeats(c);
  }
  Guarded([c] { c->OnEnable(); });
}

void EngineLoop::Deactivate(Component* c) {
  c->live_ = false;
  if (c->start_slot_ >= 0) {
    starts_[c->start_slot_] = nullptr;
    c->start_slot_ = -1;
  }
  RemoveBeats(c);
  Guarded([c] { c->OnDisable(); });
}

void EngineLoop::AddBeats(Component* c) {
  for (int b = 0; b < 3; ++b) {
    if (!(c->beats_ & (1u << b)) || c->slot_[b] != kNoSlot) continue;
    if (iterating_[b]) {
      c->slot_[b] = kIncomingSlot;
      incoming_[b].push_back(c);
    } else {
      c->slot_[b] = static_cast<int32_t>(beats_[b].size());
      beats_[b].push_back(c);
    }
  }
}

void EngineLoop::LeaveBeat(Component* c, int b) {
  if (c->slot_[b] == kIncomingSlot) {
    auto& in = incoming_[b];
    in.erase(std::find(in.begin(), in.end(), c));
  } else if (c->slot_[b] >= 0) {
    beats_[b][c->slot_[b]] = nullptr;
    beats_dirty_[b] = true;
  }
  c->slot_[b] = kNoSlot;
}

void EngineLoop::RemoveBeats(Component* c) {
  for (int b = 0; b < 3; ++b) LeaveBeat(c, b);
}

void EngineLoop::DropBeat(Component* c, int beat) {
  c->beats_ &= static_cast<uint8_t>(~(1u << beat));
  LeaveBeat(c, beat);
}

void EngineLoop::QueueDestroy(Object* object) {
  if (object->destroy_pending_) return;
  object->destroy_pending_ = true;
  destroy_queue_.push_back(object->Life());
}

void EngineLoop::DestroyPending() {
  // Destruction may queue more (OnDestroy destroying others): loop until empty.
  for (size_t i = 0; i < destroy_queue_.size(); ++i) {
    Object* o = destroy_queue_[i]->object;
    if (o == nullptr) continue;
    if (auto* so = dynamic_cast<SceneObject*>(o)) DestroyObjectNow(so);
    else if (auto* c = dynamic_cast<Component*>(o)) DestroyComponentNow(c);
  }
  destroy_queue_.clear();
}

namespace {
// Counts a destruction in progress for as long as it runs.
struct DepthScope {
  int& depth;
  explicit DepthScope(int& d) : depth(d) { ++depth; }
  ~DepthScope() { --depth; }
};
}  // namespace

void EngineLoop::DestroyComponentNow(Component* c) {
  if (c->destroyed_) return;
  SceneObject* o = c->object_;
  if (o->destroying_) return;  // goes with its object
  // An OnDisable or OnDestroy that destroys something at once could free what
  // the destruction under way still walks (its own object, a parent): such a
  // request is carried out once the current destruction has ended.
  if (destroy_depth_ > 0) return QueueDestroy(c);
  DepthScope depth(destroy_depth_);
  if (c->live_) Deactivate(c);
  routines_.StopAll(c);
  c->destroyed_ = true;
  if (c->awake_) Guarded([c] { c->OnDestroy(); });
  routines_.StopAll(c);  // OnDestroy may have started one
  c->MarkDead();
  auto& list = o->components_;
  auto it = std::find_if(list.begin(), list.end(), [c](const auto& p) { return p.get() == c; });
  if (it != list.end()) list.erase(it);
}

void EngineLoop::DestroyObjectNow(SceneObject* object) {
  if (object->destroying_) return;
  if (destroy_depth_ > 0) return QueueDestroy(object);
  DepthScope depth(destroy_depth_);
  DestroyTree(object);
  if (Transform* parent = object->transform_->parent_) {
    auto& siblings = parent->children_;
    siblings.erase(std::find(siblings.begin(), siblings.end(), object->transform_));
  } else {
    RemoveRoot(object);
  }
  // Most objects have no children: they go without the lists below, which
  // cost two heap blocks for every object destroyed.
  if (object->transform_->children_.empty()) {
    for (auto& c : object->components_) c->MarkDead();
    object->MarkDead();
    delete object;
    return;
  }
  // Children are deleted with their root: collect the whole tree first.
  std::vector<SceneObject*> doomed;
  std::vector<SceneObject*> stack{object};
  while (!stack.empty()) {
    SceneObject* o = stack.back();
    stack.pop_back();
    doomed.push_back(o);
    for (Transform* t : o->transform_->children_) stack.push_back(t->GetSceneObject());
  }
  for (SceneObject* o : doomed) {
    for (auto& c : o->components_) c->MarkDead();
    o->MarkDead();
  }
  for (SceneObject* o : doomed) delete o;
}

void EngineLoop::DestroyTree(SceneObject* object) {
  object->destroying_ = true;
  auto& comps = object->components_;
  for (size_t i = 0; i < comps.size(); ++i) {
    Component* c = comps[i].get();
    if (c->live_) Deactivate(c);
  }
  for (size_t i = 0; i < comps.size(); ++i) {
    Component* c = comps[i].get();
    routines_.StopAll(c);
    if (c->destroyed_) continue;
    c->destroyed_ = true;
    if (c->awake_ && c != object->transform_) Guarded([c] { c->OnDestroy(); });
    routines_.StopAll(c);
  }
  // A child added during OnDestroy goes too.
  for (size_t i = 0; i < object->transform_->children_.size(); ++i) {
    DestroyTree(object->transform_->children_[i]->GetSceneObject());
  }
}

void EngineLoop::LoadScene(std::shared_ptr<const Scene> scene) {
  scene_to_load_ = std::move(scene);
}

void EngineLoop::LoadSceneNow(const Scene& scene) {
  std::vector<Handle<SceneObject>> old;
  for (SceneObject* r : Roots()) {
    if (!r->persistent_) old.emplace_back(r);
  }
  for (auto& h : old) {
    if (h) DestroyObjectNow(h.Get());
  }
  scene_name_ = scene.Name();
  scene.Instantiate();
}

void EngineLoop::NotifyApplicationQuit() {
  std::vector<Handle<Component>> live;
  std::vector<SceneObject*> stack(Roots().begin(), Roots().end());
  while (!stack.empty()) {
    SceneObject* o = stack.back();
    stack.pop_back();
    for (auto& c : o->components_) {
      if (c->live_) live.emplace_back(c.get());
    }
    for (Transform* t : o->transform_->children_) stack.push_back(t->GetSceneObject());
  }
  for (auto& h : live) {
    if (h) Guarded([&] { h->OnApplicationQuit(); });
  }
}

}  // namespace corvid
