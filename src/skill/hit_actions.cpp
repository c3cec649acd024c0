#include "skill/hit_actions.h"

#include <random>

#include "skill/entity.h"
#include "skill/skill_cfg.h"
#include "skill/skill_scene_data.h"

namespace corvid::Skill {

void PlaceHitEffect(FxObject& fx, const HitCfg& hit, Vector3 targetPosition, Vector3 attackerMoveDir, Vector3 scale) {
  fx.PassTime = 0.0f;
  fx.MaxLifeTime = hit.hitLifeTime;
  Transform* t = fx.GetTransform();
  if (t == nullptr) return;
  t->SetLocalScale(scale);
  if (hit.TransformType == FxTransformType::FromAttackDir) {
    Quaternion r = SkillSceneData::DirectionToRotation(attackerMoveDir);
    t->SetPosition(targetPosition + r * hit.hitPosition);
    t->SetRotation(r * Quaternion::Euler(hit.hitEuler));
  } else {
    t->SetPosition(targetPosition + hit.hitPosition);
    t->SetRotation(Quaternion::Euler(hit.hitEuler));
  }
}

void KnockBackCfg::OnKnockBack(Vector3 knockerPos, Actor* target, Vector3 motionDir) const {
  if (target == nullptr || target->GetSceneObject() == nullptr) return;
  Vector3 dir;
  switch (knockBackType) {
    case KnockBackType::MoveBack: {
      Vector3 d = target->Position() - knockerPos;
      d.z = 0.0f;
      dir = d.normalized();
      break;
    }
    case KnockBackType::FollowMotion:
      dir = Vector3(motionDir.x, motionDir.y, 0.0f).normalized();
      break;
    case KnockBackType::ByWorldSpaceAngle: {
      float a = WorldSpaceAngleDegree * 0.017453292f;
      dir = {std::cos(a), std::sin(a), 0.0f};
      break;
    }
  }
  if (dir.sqrMagnitude() == 0.0f) {
    static std::minstd_rand random(20241224);
    int degrees = int(random() % 360);
    dir = SkillSceneData::EulerAngleToRotation(float(degrees)) * SkillSceneData::Forward;
  }
  target->DoKnockBack(dir * knockBackSpeed, knockBackDistance, IsPenetrate);
}

}  // namespace corvid::Skill
