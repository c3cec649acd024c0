#pragma once
// The frame loop. One EngineLoop exists at a time; while it lives it owns every
// scene object, the routine scheduler and the clocks that Time reads. Tests
// drive it frame by frame with Step(dt); the host calls Run.
//
// One frame: clocks advance; actions posted to the main thread run; the fed
// input becomes the frame's touches; fixed steps; components that became live
// get Start; Update; routines resume; LateUpdate; a scene load asked for runs;
// deferred destruction happens.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/routine.h"

namespace corvid {

class Component;
class SceneObject;
class Scene;

class EngineLoop {
 public:
  EngineLoop();
  // Destroys every scene object (OnDisable, OnDestroy) and every routine.
  ~EngineLoop();
  EngineLoop(const EngineLoop&) = delete;
  EngineLoop& operator=(const EngineLoop&) = delete;

  // The live engine; Current() is null when none exists.
  static EngineLoop* Current();
  static EngineLoop& Instance();  // checked

  // One frame of `dt` seconds on the manual clock: game and real time both
  // advance by dt (before time scale), so tests are deterministic.
  void Step(double dt);
  // Steps until a frame predicate holds or `max_frames` ran; returns whether it
  // held. While asynchronous work is outstanding (see AsyncWork) and nothing
  // has been posted yet, it waits in real time for the completion (up to a
  // second a frame) instead of stepping frames past it.
  bool StepUntil(const std::function<bool()>& done, double dt, int max_frames);

  struct RunOptions {
    int64_t frames = -1;  // stop after this many frames; -1 runs until Quit
    // Fixed 1/60 s steps back to back, real time simulated alike. Outstanding
    // asynchronous work is waited for as StepUntil does, so that a fast run
    // sees completions at the same frames however quick the machine is.
    bool fast = false;
    int fps = 0;          // pace to this rate; 0 uses Time::TargetFrameRate
  };
  // The host's loop: paced real time (or --fast), until the frames are done
  // or Application::Quit was called. Returns the number of frames run.
  int64_t Run(const RunOptions& options);
  // The process-wide quit request behind Application::Quit, kept here so the
  // loop reads it without knowing the application. Any thread (signal
  // handlers too): a lock-free atomic.
  static void SetQuitRequested(bool quit);
  static bool QuitRequested();

  // Any thread: runs `action` on the main thread at the start of the next
  // frame. Dropped (false) when no engine exists.
  static bool Post(std::function<void()> action);

  // Asynchronous work on other threads that will Post its completion: hold
  // one while it runs (web requests, bundle loads, downloads, registration on
  // the pool), so that tests and --fast runs wait for it. Any thread.
  // `cancel` (quick, any thread) is called when the engine ends while the
  // work is still out, so that nothing keeps the process waiting; the
  // engine's destructor then waits (kCancelWaitSeconds at most) for such work
  // to end, so that none outlives it.
  class AsyncWork {
   public:
    explicit AsyncWork(std::function<void()> cancel = {});
    ~AsyncWork();
    AsyncWork(const AsyncWork&) = delete;
    AsyncWork& operator=(const AsyncWork&) = delete;

   private:
    friend class EngineLoop;
    std::function<void()> cancel_;
  };
  static int PendingAsyncWork();

  RoutineScheduler& Routines() { return routines_; }

  // Every root object (the loaded scene's and the persistent ones), in the
  // order they became roots.
  const std::vector<SceneObject*>& Roots() const {
    CompactRoots();
    return roots_;
  }

  // Replaces the loaded scene at the end of this frame: every root not marked
  // persistent is destroyed, then `scene` is instantiated. Errors in the scene
  // are written to the log. LoadSceneNow does it at once and throws.
  void LoadScene(std::shared_ptr<const Scene> scene);
  void LoadSceneNow(const Scene& scene);
  const std::string& ActiveSceneName() const { return scene_name_; }
  // Where Application::LoadScene(name) finds "<folder>/<name>.json".
  void SetSceneFolder(std::string folder) { scene_folder_ = std::move(folder); }
  const std::string& SceneFolder() const { return scene_folder_; }

  // Sends OnApplicationQuit to every live component (the host, before it ends).
  void NotifyApplicationQuit();

 private:
  friend class SceneObject;
  friend class Component;
  friend class Transform;
  friend class Object;
  friend struct HierarchyBuilder;

  static constexpr int kCancelWaitSeconds = 3;

  void BeginFrame(double unscaled_dt, double real_now);
  void WaitForAsyncWork();
  void CancelAsyncWork();
  void RunFrame();
  void RunPosted();
  void RunStarts();
  template <int kBeat>
  void RunBeat();
  void DestroyPending();
  void Compact(int beat);

  void AddRoot(SceneObject* object);
  void RemoveRoot(SceneObject* object);
  void CompactRoots() const;
  void Awaken(Component* c);      // Awake, then OnEnable when it can be live
  void Activate(Component* c);    // OnEnable: joins the start or call lists
  void Deactivate(Component* c);  // OnDisable: leaves them
  void AddBeats(Component* c);
  void RemoveBeats(Component* c);
  void LeaveBeat(Component* c, int beat);
  static constexpr int32_t kNoSlot = -1;
  static constexpr int32_t kIncomingSlot = -2;  // waits in incoming_ until the pass ends
  void DropBeat(Component* c, int beat);
  void QueueDestroy(Object* object);
  void DestroyObjectNow(SceneObject* object);
  void DestroyComponentNow(Component* c);
  void DestroyTree(SceneObject* object);

  RoutineScheduler routines_;
  // A removed root leaves a null behind, closed up when the list is next
  // read or grows half holes: removal costs the same in any order (closing
  // the gap at once renumbered every later root).
  mutable std::vector<SceneObject*> roots_;
  mutable size_t root_holes_ = 0;
  std::vector<Component*> beats_[3];  // update, late update, fixed update; null = gone
  bool beats_dirty_[3] = {false, false, false};
  bool iterating_[3] = {false, false, false};
  std::vector<Component*> incoming_[3];
  std::vector<Component*> starts_;
  std::vector<std::shared_ptr<detail::ObjectLife>> destroy_queue_;
  int destroy_depth_ = 0;  // inside a destruction: immediate requests wait in destroy_queue_
  std::shared_ptr<const Scene> scene_to_load_;
  std::string scene_name_;
  std::string scene_folder_;
  double fixed_accumulator_ = 0;

  std::mutex post_mutex_;
  std::vector<std::function<void()>> posted_;
  std::vector<std::function<void()>> posted_running_;
};

}  // namespace corvid
