#pragma once
// Component: a behaviour attached to a SceneObject. The engine calls its
// life-cycle moments, all on the main thread:
//   Awake      when created (at once, or when its object first becomes active)
//   OnEnable   each time it becomes enabled and active in the hierarchy
//   Start      once, on the first frame it is live, just before its first Update
//   Update     every frame;  LateUpdate after every Update of the frame;
//   FixedUpdate at fixed steps of Time::FixedDeltaTime
//   OnDisable  when it stops being live;  OnDestroy when it is destroyed.
// The scene object owns its components; hold Handle<T> to keep a reference.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/object.h"
#include "platform/core/routine.h"

namespace corvid {

class SceneObject;
class Transform;
class EngineLoop;

class Component : public Object {
 public:
  Component();
  ~Component() override;

  SceneObject* GetSceneObject() const { return object_; }
  Transform* GetTransform() const;
  // A component's name is its scene object's.
  const std::string& Name() const override;
  void SetName(std::string name) override;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Enabled, awake and its object active in the hierarchy.
  bool IsActiveAndEnabled() const;

  // Starts `routine` owned by this component: its first step runs now, up to
  // its first wait. It ends when this component is destroyed.
  RoutineHandle StartRoutine(Routine routine);
  void StopRoutine(const RoutineHandle& handle);
  void StopAllRoutines();

  // Shortcuts to the scene object's components.
  template <class T>
  T* GetComponent() const;

  // The registered type name ("Launcher"), or "" for an unregistered type.
  std::string_view TypeName() const;

  // Delivers a message by method name (a scene object's SendMessage); true
  // when the component handled it.
  virtual bool ReceiveMessage(std::string_view method, std::string_view argument) { return false; }

 protected:
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  // The base versions take the component off that call list the first time
  // they run, so only types that override them cost anything per frame.
  // An override must not call them.
  virtual void Update();
  virtual void LateUpdate();
  virtual void FixedUpdate();
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationQuit() {}

  void DestroyRequested(bool immediate) override;

 private:
  friend class SceneObject;
  friend class EngineLoop;
  friend class RoutineScheduler;
  friend struct HierarchyBuilder;

  // Per-frame moments the type has not shown to be empty.
  enum Beat : uint8_t { kUpdate = 1, kLateUpdate = 2, kFixedUpdate = 4, kAllBeats = 7 };

  // The flags come first: they fit in the padding after Object's fields, and
  // a Transform's parent and position then share a cache line.
  bool enabled_ = true;
  bool awake_ = false;
  bool live_ = false;      // OnEnable has run and OnDisable has not
  bool started_ = false;
  bool destroyed_ = false;  // OnDestroy has run
  uint8_t beats_ = kAllBeats;
  SceneObject* object_ = nullptr;
  int32_t slot_[3] = {-1, -1, -1};  // index in the update, late and fixed lists
  int32_t start_slot_ = -1;
  RoutinePromiseBase* routines_ = nullptr;  // intrusive list of owned routines
};

}  // namespace corvid

// SceneObject, and Component::GetComponent, which needs it.
#include "platform/core/scene_object.h"
