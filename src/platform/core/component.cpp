/*
 * Ties a component to its scene object and to the engine loop. Name and transform come from the
 * object, changes of the enabled flag and destruction go through the object's engine, and routines
 * go to the scheduler with this component as owner. Where a method needs the object, it also
 * handles a component that has none.
 */
#include "platform/core/component.h"

#include "platform/core/component_registry.h"
#include "platform/core/engine_loop.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"

namespace corvid {

Component::Component() = default;
Component::~Component() = default;

Transform* Component::GetTransform() const { return object_ ? object_->GetTransform() : nullptr; }

const std::string& Component::Name() const {
  return object_ ? object_->Name() : Object::Name();
}

void Component::SetName(std::string name) {
  if (object_) object_->SetName(std::move(name));
  else Object::SetName(std::move(name));
}

// The number picks the call list, in the order of slot_: 0 update, 1 late update, 2 fixed update.
void Component::Update() { if (EngineLoop* e = EngineLoop::Current()) e->DropBeat(this, 0); }
void Component::LateUpdate() { if (EngineLoop* e = EngineLoop::Current()) e->DropBeat(this, 1); }
void Component::FixedUpdate() { if (EngineLoop* e = EngineLoop::Current()) e->DropBeat(this, 2); }

bool Component::IsActiveAndEnabled() const { return live_; }

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled || object_ == nullptr) {
    enabled_ = enabled;
    return;
  }
  enabled_ = enabled;
  // The new flag is already stored, so a component that is not awake or whose object is inactive
  // keeps the wish without any engine call.
  if (destroyed_ || !awake_ || !object_->ActiveInHierarchy() || object_->destroying_) return;
  EngineLoop* engine = object_->engine_;
  if (enabled) engine->Activate(this);
  else if (live_) engine->Deactivate(this);
}

RoutineHandle Component::StartRoutine(Routine routine) {
  if (destroyed_ || !Alive()) {
    Log::Warning("StartRoutine on a destroyed component");
    return {};
  }
  // An unattached component has no engine of its own and uses the current one.
  EngineLoop* engine = object_ ? object_->engine_ : EngineLoop::Current();
  if (engine == nullptr) {
    Log::Error("StartRoutine with no engine running");
    return {};
  }
  return engine->Routines().Start(std::move(routine), this);
}

void Component::StopRoutine(const RoutineHandle& handle) {
  if (RoutineScheduler* s = RoutineScheduler::Current()) s->Stop(handle);
}

void Component::StopAllRoutines() {
  if (RoutineScheduler* s = RoutineScheduler::Current()) s->StopAll(this);
}

std::string_view Component::TypeName() const { return ComponentRegistry::Instance().NameOf(*this); }

void Component::DestroyRequested(bool immediate) {
  // Without an object there is no engine to ask, so the component is only marked dead.
  if (object_ == nullptr) {
    MarkDead();
    return;
  }
  if (dynamic_cast<Transform*>(this) != nullptr) {
    Log::Error("A Transform cannot be destroyed; destroy its scene object instead");
    return;
  }
  EngineLoop* engine = object_->engine_;
  if (immediate) engine->DestroyComponentNow(this);
  else engine->QueueDestroy(this);
}

}  // namespace corvid
