#pragma once
// Deferred per-frame actions: what outlives the step that started it (a hit
// reaction after its delay, an actor's movement). Every live action is in
// ActivedEvents; DoUpdate steps each once per frame and disposes those that
// are done. An action holds the actors it moves; the configuration records it
// reads (a HitCfg, a curve) are the host's and must outlive it: the host
// clears the queue (ClearEvents) before freeing them. Main thread only.
#include <memory>
#include <optional>

#include "platform/math/animation_curve.h"
#include "platform/math/vector3.h"
#include "skill/orderless_pool.h"
#include "skill/runtime_held.h"

namespace corvid::Skill {

class HitCfg;
class LocalActor;

class UpdateEvent : public OrderLessObj, public RuntimeHeld {
 public:
  static inline OrderlessPool<UpdateEvent> ActivedEvents;
  bool isDisposed = false;

  // True to stay queued. The base is done at once.
  virtual bool OnUpdate(float deltaTime, bool isPause, bool isPauseLast) { return false; }
  // Runs Dispose(true) once.
  void Dispose();

  // Steps every queued action; one that is done is disposed and removed, and
  // the action moved into its slot is stepped in the same pass, as are
  // actions queued during the pass.
  static void DoUpdate(float deltaTime, bool isPause, bool isPauseLast);
  // Disposes every action, last first, and empties the queue.
  static void ClearEvents();

 protected:
  virtual void Dispose(bool disposing) {}
  static void Queue(UpdateEvent* action) { ActivedEvents.Insert(action); }
  // An action that starts timeOffset late is stepped by it at once; queued
  // unless that step ended it (then it is disposed and false is returned).
  static bool QueueAfterCatchingUp(UpdateEvent& action, float timeOffset);
};

// The reaction of one actor to a hit, after the hit's logic delay: the hit
// animation and the knock-back.
class ActorDelayHitUpdateEvent : public UpdateEvent {
 public:
  using UpdateEvent::Dispose;
  static inline const char* gizmoHitPrefabPath = "Assets/Media/Base/Effects/Prefabs/Skill/damage_text.prefab";

  std::shared_ptr<LocalActor> owner;  // the attacker; Create does not know it
  std::shared_ptr<LocalActor> targetActor;
  const HitCfg* hitCfg = nullptr;
  Vector3 attackerMoveDir;
  Vector3 attackerPos;
  float passTime = 0.0f;  // seconds since the hit moment

  // With a delay, queued; without one it reacts at once and is queued only
  // while passTime is still below 0. Returns the queued action or none.
  static std::shared_ptr<ActorDelayHitUpdateEvent> Create(LocalActor* target, Vector3 attackerPos,
                                                          Vector3 attackerMoveDir, const HitCfg* hitCfg,
                                                          float passTime, bool isPause, bool isPauseLast);
  bool OnUpdate(float deltaTime, bool isPause, bool isPauseLast) override;

 protected:
  void Dispose(bool disposing) override;
};

// A move towards a point, or towards an actor it follows, until the two touch
// (their radii apart). A target standing exactly on the mover gives no
// direction: the move ends there without moving.
class ActorMoveUpdateEvents : public UpdateEvent {
 public:
  using UpdateEvent::Dispose;
  std::shared_ptr<LocalActor> owner;
  std::shared_ptr<LocalActor> targetActor;
  Vector3 curPosition;  // where the move started
  Vector3 targetPosition;
  float curSpeed = 0.0f;
  float acceleration = 0.0f;

  // None without an actor, or when the move ends within timeOffset.
  static std::shared_ptr<ActorMoveUpdateEvents> Create(LocalActor* actor, LocalActor* targetActor,
                                                       Vector3 targetPosition, float beginSpeed, float acceleration,
                                                       float timeOffset);
  bool OnUpdate(float deltaTime, bool isPause, bool isPauseLast) override;

 protected:
  void Dispose(bool disposing) override;
};

// A move along a curve to a point measured from a target: the curve maps the
// elapsed fraction of totalTime to the travelled fraction of the way.
class ActorMoveDirUpdateEvents : public UpdateEvent {
 public:
  using UpdateEvent::Dispose;
  std::shared_ptr<LocalActor> owner;
  std::shared_ptr<LocalActor> target;
  Vector3 beginPosition;
  Vector3 targetPosition;
  float passTime = 0.0f;
  float totalTime = 0.0f;
  // None moves in a straight line at constant speed.
  std::optional<AnimationCurve> curve;

  // None without an actor or a target (the end point is measured from the
  // target), or when the move ends within timeOffset.
  static std::shared_ptr<ActorMoveDirUpdateEvents> Create(LocalActor* actor, LocalActor* target, Vector3 dir,
                                                          float distance, const AnimationCurve* curve,
                                                          float totalTime, float timeOffset);
  bool OnUpdate(float deltaTime, bool isPause, bool isPauseLast) override;

 protected:
  void Dispose(bool disposing) override;
};

}  // namespace corvid::Skill
