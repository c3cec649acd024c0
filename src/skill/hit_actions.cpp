#include "skill/hit_actions.h"

#include <algorithm>
#include <functional>

#include "platform/physics/collider.h"
#include "skill/entity.h"
#include "skill/skill_cfg.h"
#include "skill/skill_event.h"
#include "skill/skill_physic_utilities.h"
#include "skill/skill_play_observer.h"
#include "skill/skill_scene_data.h"
#include "skill/update_event.h"

namespace corvid::Skill {

void PlaceHitEffect(FxObject& fx, const HitCfg& hit, Vector3 targetPosition, Vector3 attackerMoveDir, Vector3 scale) {
  fx.PassTime = 0.0f;
  fx.MaxLifeTime = hit.hitLifeTime;
  Transform* t = fx.GetTransform();
  // Both times are set before this exit, so an effect without a transform still has its life span.
  if (t == nullptr) return;
  t->SetLocalScale(FiniteOr(scale, 1.0f));
  // Bad components are replaced one by one: a scale of (NaN, 2, 2) becomes (1, 2, 2), while
  // offsets and angles fall back to 0.
  const Vector3 offset = FiniteOr(hit.hitPosition, 0.0f);
  const Quaternion euler = Quaternion::Euler(FiniteOr(hit.hitEuler, 0.0f));
  if (hit.TransformType == FxTransformType::FromAttackDir) {
    Quaternion r = SkillSceneData::DirectionToRotation(attackerMoveDir);
    // The offset turns with the attack, so "ahead of the target" follows the direction of the
    // blow; the other branch keeps it on the world axes.
    t->SetPosition(targetPosition + r * offset);
    t->SetRotation(r * euler);
  } else {
    t->SetPosition(targetPosition + offset);
    t->SetRotation(euler);
  }
}

void HitCfg::DoHit(Actor* target, Vector3 attackerPos, Vector3 attackerMoveDir, float passTime, bool isPause,
                   bool isPauseLast) const {
  if (target == nullptr || target->GetSceneObject() == nullptr) return;
  if (hitEffectPrefab && !hitEffectPrefab->empty()) {
    if (auto fx = LocalFxObject::CreateFromPrefabPath(*hitEffectPrefab))
      PlaceHitEffect(*fx, *this, target->Position(), attackerMoveDir, hitScale);
  }
  if (auto* o = SkillPlayObserver::Current) o->OnHit(*this, *target, attackerPos, attackerMoveDir, passTime);
  // A target that is not a LocalActor arrives here as null. The event gets a pointer to this
  // record, not a copy made here.
  ActorDelayHitUpdateEvent::Create(dynamic_cast<LocalActor*>(target), attackerPos, attackerMoveDir, this, passTime,
                                   isPause, isPauseLast);
}

void KnockBackCfg::OnKnockBack(Vector3 knockerPos, Actor* target, Vector3 motionDir) const {
  if (target == nullptr || target->GetSceneObject() == nullptr) return;
  Vector3 dir;
  switch (knockBackType) {
    case KnockBackType::MoveBack: {
      Vector3 d = target->Position() - knockerPos;
      // Height is dropped before normalizing, so the push stays in the plane: an offset of (3, 4,
      // 5) gives (0.6, 0.8, 0). A knocker straight above leaves no direction, and the random
      // fallback below takes over.
      d.z = 0.0f;
      dir = d.normalized();
      break;
    }
    case KnockBackType::FollowMotion:
      dir = Vector3(motionDir.x, motionDir.y, 0.0f).normalized();
      break;
    case KnockBackType::ByWorldSpaceAngle: {
      // Degrees run from +x towards +y: 0 pushes along +x, 90 along +y.
      float a = WorldSpaceAngleDegree * SkillPhysicUtilities::DEG2RAD;
      dir = {std::cos(a), std::sin(a), 0.0f};
      break;
    }
  }
  // No direction (or none that is a number): a random whole degree in the plane.
  if (!(dir.sqrMagnitude() > 0.0f) || !std::isfinite(dir.sqrMagnitude()))
    dir = SkillSceneData::EulerAngleToRotation(float(SkillSceneData::RandomRange(0, 359))) * SkillSceneData::Forward;
  const Vector3 velocity = dir * knockBackSpeed;
  if (auto* o = SkillPlayObserver::Current) o->OnKnockBack(*target, velocity, knockBackDistance);
  target->DoKnockBack(velocity, knockBackDistance, IsPenetrate);
}

// Returns null when there is no path or the prefab yields nothing. An effect without a transform
// is still returned, with its times set but unplaced.
std::shared_ptr<LocalFxObject> FxCreateRuleCfg::CreateFx(Vector3 parentPosition, Vector3 dir, bool isOverrideMaxLife,
                                                         float overrideMaxLifeTime) const {
  if (!PrefabPath || PrefabPath->empty()) return nullptr;
  auto fx = LocalFxObject::CreateFromPrefabPath(*PrefabPath);
  if (!fx) return nullptr;
  fx->PassTime = 0.0f;
  fx->MaxLifeTime = isOverrideMaxLife ? overrideMaxLifeTime : MaxLifeTime;
  Transform* t = fx->GetTransform();
  if (t == nullptr) return fx;
  t->SetLocalScale(FiniteOr(LocalScale, 1.0f));
  const Vector3 offset = FiniteOr(LocalPosition, 0.0f);
  const Quaternion turn = SkillSceneData::EulerAngleToRotation(FiniteOr(LocalEulerAngle, 0.0f));
  if (TransformType == FxTransformType::FromAttackDir) {
    Quaternion r = SkillSceneData::DirectionToRotation(dir);
    t->SetPosition(parentPosition + r * offset);
    t->SetRotation(r * turn);
  } else {
    t->SetPosition(parentPosition + offset);
    t->SetRotation(turn);
  }
  return fx;
}

// The rectangle is measured in the playfield (x-y): it starts at the centre,
// reaches rect.y ahead along dir (plus the actor's capsule radius) and is
// rect.x wide. An actor behind the centre is outside however large it is.
namespace {

bool InArea(const Transform& transform, Vector3 p, float r, Vector3 o, Vector3 dir, AreaType areaType, float radius,
            float angle, Vector2 rect, bool apexInsideBody) {
  const Vector3 v = p - o;
  switch (areaType) {
    case AreaType::Target: return true;
    case AreaType::Circle: return v.magnitude() <= radius + r;
    case AreaType::Sector: {
      // Most candidates are far away: turn them down on the squared distance,
      // with a margin that leaves every close call to the exact test below.
      const float reach = radius + r;
      if (reach >= 0.0f && (!apexInsideBody || radius >= 0.0f) &&
          v.sqrMagnitude() > reach * reach * 1.0001f + 1e-12f)
        return false;
      const float d = v.magnitude();
      if (apexInsideBody ? d < r : d <= 0.0f) return true;
      if (d > radius + r) return false;
      // Rounding may put the cosine a hair outside [-1, 1].
      const float theta = std::fabs(std::acos(std::clamp(Vector3::Dot(dir, v) / d, -1.0f, 1.0f)));
      const float h = angle * 0.5f * SkillPhysicUtilities::DEG2RAD;
      if (theta < h) return true;
      const float phi = theta - h;
      const float across = d * std::sin(phi), along = d * std::cos(phi);
      if (r < across) return false;
      // Beyond the edge's start (further round than a right angle from it)
      // the apex is the sector's nearest point, and it is d away.
      if (along <= 0.0f) return d <= r;
      if (along < radius) return true;
      return across * across + (along - radius) * (along - radius) <= r * r;
    }
    case AreaType::Rect: {
      // An actor without a capsule counts as a point.
      float body = 0.0f;
      if (auto* capsule = transform.GetComponent<CapsuleCollider>())
        body = capsule->radius * transform.LossyScale().z;
      const float yaw = std::atan2(dir.x, dir.y);
      const float c = std::cos(yaw), s = std::sin(yaw);
      const float dx = p.x - o.x, dy = p.y - o.y;
      if (std::fabs(dx * c - dy * s) > body + rect.x / 2.0f) return false;
      const float ahead = dy * c + dx * s;
      return 0.0f <= ahead && ahead <= body + rect.y;
    }
  }
  return false;
}

}  // namespace

bool ActorInArea(Actor* actor, Vector3 o, Vector3 dir, AreaType areaType, float radius, float angle, Vector2 rect,
                 bool apexInsideBody) {
  Transform* t = actor ? actor->GetTransform() : nullptr;
  if (t == nullptr) return false;
  return InArea(*t, t->Position(), actor->radius, o, dir, areaType, radius, angle, rect, apexInsideBody);
}

// Returns how many entries were walked: count, or the position after the actor at which inside
// returned false. A stop at index 34 is in the second block, base 32 and k 2, and returns 35.
int ActorsInArea(Actor* const* actors, int count, Vector3 o, Vector3 dir, AreaType areaType, float radius,
                 float angle, Vector2 rect, bool apexInsideBody, const std::function<bool(Actor*)>& inside) {
  // A long list is memory-bound: each actor's position is two loads away.
  // Taking a block's positions before testing any lets those loads overlap.
  constexpr int kBlock = 32;
  Transform* transforms[kBlock];
  Vector3 positions[kBlock];
  float radii[kBlock];
  for (int base = 0; base < count; base += kBlock) {
    const int n = std::min(kBlock, count - base);
    Actor* const* block = actors + base;
    auto load = [&](int from) {
      // The list itself is read again on each load, so an entry set to null by the callback is
      // skipped. The array must stay in place for the whole walk.
      for (int k = from; k < n; ++k) transforms[k] = block[k] ? block[k]->GetTransform() : nullptr;
      for (int k = from; k < n; ++k) {
        positions[k] = transforms[k] ? transforms[k]->Position() : Vector3::zero;
        radii[k] = transforms[k] ? block[k]->radius : 0.0f;
      }
    };
    load(0);
    for (int k = 0; k < n; ++k) {
      if (transforms[k] == nullptr ||
          !InArea(*transforms[k], positions[k], radii[k], o, dir, areaType, radius, angle, rect, apexInsideBody))
        continue;
      if (!inside(block[k])) return base + k + 1;
      // A hit may have moved or destroyed the others: the rest of the block is read again.
      load(k + 1);
    }
  }
  return count;
}

bool AreaCheckCfg::CheckIsInArea(Actor* actor, Vector3 o, Vector3 dir) const {
  // True: in a Sector, a body over the apex counts at any angle.
  return ActorInArea(actor, o, dir, areaType, radius, angle, rect, true);
}

bool AttackCircleEvent::CheckIsHit(Actor* actor, Vector3 o, Vector3 dir) const {
  // False: in a Sector, covering the apex is not enough by itself, and the angle still decides
  // unless the centre is exactly on it.
  return ActorInArea(actor, o, dir, areaType, radius, angle, rect, false);
}

}  // namespace corvid::Skill
