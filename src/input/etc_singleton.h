#pragma once
// The one instance of a control-kit component T: the stored one, else one
// already in the scene, else a new scene object "VirtualControlInput" with a
// T — except while the application quits, when it gives none so that no
// instance is made during shutdown. T calls Created from its Awake and
// ApplicationQuitting from its OnApplicationQuit. Main thread only.
#include "platform/core/engine_loop.h"
#include "platform/core/object.h"
#include "platform/core/scene_object.h"

namespace corvid {

template <class T>
class ETCSingleton {
 public:
  static T* Instance() {
    if (T* t = instance_.Get()) return t;
    if (EngineLoop* engine = EngineLoop::Current()) {
      for (SceneObject* root : engine->Roots()) {
        if (T* t = root->GetComponentInChildren<T>(true)) {
          instance_ = t;
          return t;
        }
      }
    }
    if (quitting_ || !EngineLoop::Current()) return nullptr;
    SceneObject* object = SceneObject::Create("VirtualControlInput");
    T* t = object->AddComponent<T>();
    instance_ = t;
    t->Init();
    return t;
  }
  static void Created(T* t) {
    if (!instance_.Get()) instance_ = t;
  }
  static void ApplicationQuitting() {
    instance_ = nullptr;
    quitting_ = true;
  }
  static bool Quitting() { return quitting_; }
  static void Reset() {  // tests
    instance_ = nullptr;
    quitting_ = false;
  }

 private:
  static inline Handle<T> instance_;
  static inline bool quitting_ = false;
};

}  // namespace corvid
