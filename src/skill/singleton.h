#pragma once
// Singletons of the skill system: plain classes created explicitly, and
// components that live on their own persistent scene object. Main thread only.
#include <memory>
#include <string>
#include <typeinfo>

#include "platform/core/component.h"
#include "platform/core/object.h"
#include "platform/core/scene_object.h"

namespace corvid::Skill {

// Disposable base. Dispose() runs Dispose(true) and suppresses finalisation;
// an instance destroyed without Dispose is finalised with Dispose(false) by
// its owner while it is still whole.
class SingletonBase {
 public:
  virtual ~SingletonBase() = default;
  void Dispose() {
    Dispose(true);
    finalize_suppressed_ = true;
  }
  virtual void Reset() {}
  void Finalize() {
    if (!finalize_suppressed_) Dispose(false);
    finalize_suppressed_ = true;
  }

 protected:
  virtual void Dispose(bool disposing) {}

 private:
  bool finalize_suppressed_ = false;
};

template <class T>
class SingletonBehaviour : public SingletonBase {
 public:
  // None before Create.
  static T* Instance() { return ms_Instance.get(); }
  static T* Create() {
    if (!ms_Instance) ms_Instance.reset(new T());
    return ms_Instance.get();
  }
  // Disposes the instance and leaves it registered: a later Create returns it.
  static void Del() {
    if (ms_Instance) static_cast<SingletonBase*>(ms_Instance.get())->Dispose();
  }

 private:
  struct Finalizer {
    void operator()(T* p) const {
      static_cast<SingletonBase*>(p)->Finalize();
      delete p;
    }
  };
  static inline std::unique_ptr<T, Finalizer> ms_Instance;
};

namespace singleton_detail {
std::string FullTypeName(const std::type_info& type);
}

// A component singleton. Only Create registers an instance; a second copy made
// some other way destroys its own scene object when it wakes.
template <class T>
class SingletonComponent : public Component {
 public:
  static T* Instance() { return mInstance.Get(); }
  static T* Create() {
    if (!mInstance) {
      SceneObject* object = SceneObject::Create(singleton_detail::FullTypeName(typeid(T)));
      T* component = object ? object->AddComponent<T>() : nullptr;
      mInstance = Handle<T>(component);
    }
    return mInstance.Get();
  }

 protected:
  void Awake() override {
    if (mInstance && mInstance.Get() != this)
      Object::Destroy(GetSceneObject());
    else if (GetSceneObject())
      GetSceneObject()->MarkPersistent();
  }

 private:
  static inline Handle<T> mInstance;
};

}  // namespace corvid::Skill
