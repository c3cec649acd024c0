#pragma once
// GameThreadQueue: the one road from worker threads (sockets, downloads, the
// console reader, SDK callbacks) to the main thread, where the scripts live.
// Any thread may Dispatch; the main thread runs the queued actions once per
// frame in Update, in the order in which their Dispatch calls took the lock.
// Actions run outside the lock, so an action may dispatch further actions;
// those run in the next frame.
#include <functional>

namespace corvid {

class GameThreadQueue {
 public:
  using Action = std::function<void()>;

  // Creates the empty list (the boot component calls it during start-up).
  static void Init();
  // Any thread. Before Init and after Shutdown there is no list: the action is
  // dropped with a warning in the log.
  static void Dispatch(Action task);
  // Main thread, once per frame. An action that throws is logged as
  // "GameThreadQueue receive a exception.\n error={0} \n stack={1}" and the
  // next one runs.
  static void Update();
  // Drops the list and every pending action.
  static void Shutdown();

  static bool IsInited();
  // Actions waiting for the next Update (tests and diagnostics).
  static size_t PendingCount();
};

}  // namespace corvid
