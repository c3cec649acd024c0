/*
 * Runs the queue of deferred skill actions and implements three of them: a delayed hit reaction,
 * an accelerating move and a timed move. A Create method fills the action with shared references
 * to its actors and then either queues it or, if it finishes at once, disposes it and returns
 * none. From then on DoUpdate steps it through OnUpdate, whose false result leads to Dispose and
 * removal. Since the actors are held by shared pointer, a step checks isDisposed to learn that its
 * actor has ended.
 */
#include "skill/update_event.h"

#include <algorithm>
#include <cmath>

#include "skill/entity.h"
#include "skill/finite_step.h"
#include "skill/hit_actions.h"
#include "skill/skill_cfg.h"
#include "skill/skill_scene_data.h"

namespace corvid::Skill {

// --- UpdateEvent ---

void UpdateEvent::Dispose() {
  // The flag is set before the virtual hook runs, so a nested or repeated call returns here and
  // the references are let go once.
  if (isDisposed) return;
  isDisposed = true;
  Dispose(true);
  LetGo();
}

void UpdateEvent::DoUpdate(float deltaTime, bool isPause, bool isPauseLast) {
  deltaTime = FiniteStep(deltaTime);
  auto& pool = ActivedEvents;
  // i advances only past an action that stays. After a removal the same index is looked at again,
  // because another action may now be in that slot.
  for (int i = 0; i < pool.Count();) {
    UpdateEvent* action = pool[i];
    if (action == nullptr) {
      pool.RemoveIndex(i);
      continue;
    }
    // An action disposed while still queued is not stepped again. It falls through to the removal
    // below, where the second Dispose does nothing.
    if (!action->isDisposed && action->OnUpdate(deltaTime, isPause, isPauseLast)) {
      ++i;
      continue;
    }
    action->Dispose();
    pool.Remove(action);
  }
}

bool UpdateEvent::QueueAfterCatchingUp(UpdateEvent& action, float timeOffset) {
  timeOffset = FiniteStep(timeOffset);
  // An offset of 0 or less skips the catch-up step, so the action is queued untouched and first
  // moves in DoUpdate.
  if (timeOffset > 0.0f && !action.OnUpdate(timeOffset, false, false)) {
    action.Dispose();
    return false;
  }
  Queue(&action);
  return true;
}

void UpdateEvent::ClearEvents() {
  auto& pool = ActivedEvents;
  // Disposing one action may shrink the pool by more than one, so the index is checked against the
  // current count before it is used.
  for (int i = pool.Count() - 1; i >= 0; --i) {
    if (i >= pool.Count()) continue;  // a disposal that ended others
    if (UpdateEvent* action = pool[i]) action->Dispose();
  }
  pool.Clear();
}

// --- ActorDelayHitUpdateEvent ---

std::shared_ptr<ActorDelayHitUpdateEvent> ActorDelayHitUpdateEvent::Create(LocalActor* target, Vector3 attackerPos,
                                                                           Vector3 attackerMoveDir,
                                                                           const HitCfg* hitCfg, float passTime,
                                                                           bool isPause, bool isPauseLast) {
  auto shared = SharedOf(target);
  if (!shared || hitCfg == nullptr) return nullptr;
  auto action = MakeHeld<ActorDelayHitUpdateEvent>();
  action->targetActor = shared;
  action->hitCfg = hitCfg;
  action->attackerPos = attackerPos;
  action->attackerMoveDir = attackerMoveDir;
  action->passTime = FiniteStep(passTime);
  // A positive delay short-circuits the test, so no reaction happens inside Create even if
  // passTime is already past it: with a delay of 0.5 and a passTime of 0.6 the action is queued
  // and reacts in its first DoUpdate step.
  if (hitCfg->hitLogicDelayTime > 0.0f || action->OnUpdate(0.0f, isPause, isPauseLast)) {
    Queue(action.get());
    return action;
  }
  action->Dispose();
  return nullptr;
}

bool ActorDelayHitUpdateEvent::OnUpdate(float deltaTime, bool isPause, bool isPauseLast) {
  LocalActor* target = targetActor.get();
  // A target that ended during the delay drops the reaction altogether.
  if (target == nullptr || target->isDisposed || hitCfg == nullptr) return false;
  passTime += deltaTime;
  if (passTime < hitCfg->hitLogicDelayTime) return true;
  const HitCfg& hit = *hitCfg;
  if (SkillSceneData::isShowGizmo) {
    if (auto fx = LocalFxObject::CreateFromPrefabPath(gizmoHitPrefabPath)) {
      Vector3 scale = hit.TransformType == FxTransformType::World ? Vector3::one : hit.hitScale;
      PlaceHitEffect(*fx, hit, target->Position(), attackerMoveDir, scale);
    }
  }
  EntityBehaviour* root = target->RootNode.Get();
  // The animation gets passTime counted from the hit moment, not from the end of the delay. A
  // target without animators skips this but is still knocked back below.
  if (root && !root->Animators.empty() && hit.hitAnimation)
    root->PlayAnimation(0, *hit.hitAnimation, passTime, isPause ? 0.0f : 1.0f, 0.1f);
  if (hit.isKnockback && hit.knockBackCfg) hit.knockBackCfg->OnKnockBack(attackerPos, target, attackerMoveDir);
  return false;
}

void ActorDelayHitUpdateEvent::Dispose(bool disposing) {
  owner.reset();
  targetActor.reset();
}

// --- ActorMoveUpdateEvents ---

std::shared_ptr<ActorMoveUpdateEvents> ActorMoveUpdateEvents::Create(LocalActor* actor, LocalActor* targetActor,
                                                                     Vector3 targetPosition, float beginSpeed,
                                                                     float acceleration, float timeOffset) {
  auto mover = SharedOf(actor);
  if (!mover) return nullptr;
  auto action = MakeHeld<ActorMoveUpdateEvents>();
  action->owner = mover;
  action->targetActor = SharedOf(targetActor);
  action->curPosition = actor->Position();
  // A target actor takes precedence over the given point, which is then ignored.
  action->targetPosition = targetActor ? targetActor->Position() : targetPosition;
  action->curSpeed = beginSpeed;
  action->acceleration = acceleration;
  return QueueAfterCatchingUp(*action, timeOffset) ? action : nullptr;
}

bool ActorMoveUpdateEvents::OnUpdate(float deltaTime, bool isPause, bool isPauseLast) {
  LocalActor* mover = owner.get();
  if (mover == nullptr || mover->isDisposed) return false;
  LocalActor* target = targetActor.get();
  // Read anew each step, so the move follows a target that walks away.
  if (target) targetPosition = target->Position();
  Vector3 d = targetPosition - mover->Position();
  float distance = d.magnitude();
  // Standing on the target there is no way to go: the move is over.
  if (!(distance > 0.0f)) return false;
  // The way left until the two circles touch: a distance of 10 with radii 1 and 2 leaves 7.
  // Overlapping actors give a negative gap, which makes the mover step back to the touching
  // distance and ends the move.
  float gap = distance - mover->radius - (target ? target->radius : 0.0f);
  // Distance under constant acceleration, capped at the gap so that a long frame cannot overshoot.
  // Speed 4, acceleration 2 and a step of 0.5 give 2 + 0.25 = 2.25, after which the speed is 5. It
  // must be computed before curSpeed is raised.
  float s = std::min(curSpeed * deltaTime + acceleration * 0.5f * deltaTime * deltaTime, gap);
  curSpeed += acceleration * deltaTime;
  mover->SetPosition(mover->Position() + d / distance * s);
  return s < gap;
}

void ActorMoveUpdateEvents::Dispose(bool disposing) {
  owner.reset();
  targetActor.reset();
}

// --- ActorMoveDirUpdateEvents ---

std::shared_ptr<ActorMoveDirUpdateEvents> ActorMoveDirUpdateEvents::Create(LocalActor* actor, LocalActor* target,
                                                                           Vector3 dir, float distance,
                                                                           const AnimationCurve* curve,
                                                                           float totalTime, float timeOffset) {
  auto mover = SharedOf(actor);
  auto from = SharedOf(target);
  if (!mover || !from) return nullptr;
  auto action = MakeHeld<ActorMoveDirUpdateEvents>();
  action->owner = mover;
  action->target = from;
  action->beginPosition = actor->Position();
  // The end point is fixed here; the target's later movement does not change it.
  action->targetPosition = target->Position() + dir * distance;
  action->passTime = 0.0f;
  action->totalTime = totalTime;
  if (curve) action->curve = *curve;
  return QueueAfterCatchingUp(*action, timeOffset) ? action : nullptr;
}

bool ActorMoveDirUpdateEvents::OnUpdate(float deltaTime, bool isPause, bool isPauseLast) {
  LocalActor* mover = owner.get();
  if (mover == nullptr || mover->isDisposed) return false;
  passTime += deltaTime;
  // The elapsed fraction, held at 1 once time is up: 0.5 of 2 seconds gives 0.25. The test avoids
  // dividing by a totalTime of 0.
  float u = totalTime > 0.0f ? std::min(passTime / totalTime, 1.0f) : 0.0f;
  float k = curve ? curve->Evaluate(u) : u;
  // NaN is replaced first because clamp would let it through. A curve that swings outside 0 to 1
  // is cut off there, so the mover stays between its two end points.
  k = std::clamp(std::isnan(k) ? 0.0f : k, 0.0f, 1.0f);
  // Placed from the starting point each time rather than added to the current position, so
  // rounding does not build up over frames.
  mover->SetPosition(beginPosition + (targetPosition - beginPosition) * k);
  return passTime < totalTime;
}

void ActorMoveDirUpdateEvents::Dispose(bool disposing) {
  owner.reset();
  target.reset();
}

}  // namespace corvid::Skill
