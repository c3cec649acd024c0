/*
 * Holds the current activity behind a mutex and forwards text to scene objects through the engine
 * loop's queue.
 */
#include "platform/app/android_activity.h"

#include <mutex>

#include "platform/core/engine_loop.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"

namespace corvid {

namespace {
std::mutex g_mutex;
std::shared_ptr<AndroidActivity> g_current;
}  // namespace

// The shared_ptr is copied under the lock, so the caller's activity stays alive even if SetCurrent
// replaces it meanwhile.
std::shared_ptr<AndroidActivity> AndroidActivity::Current() {
  std::lock_guard lock(g_mutex);
  return g_current;
}

void AndroidActivity::SetCurrent(std::shared_ptr<AndroidActivity> activity) {
  std::lock_guard lock(g_mutex);
  g_current = std::move(activity);
}

void SendMessageToSceneObject(std::string object, std::string method, std::string text) {
  EngineLoop::Post([object = std::move(object), method = std::move(method), text = std::move(text)] {
    // Looked up when the task runs, not when it is posted, so an object destroyed in between is
    // not reached through a stale pointer.
    SceneObject* target = SceneObject::Find(object);
    if (!target) {
      Log::Warning("SendMessage: no object named " + object + " for " + method);
      return;
    }
    target->SendMessage(method, text);
  });
}

}  // namespace corvid
