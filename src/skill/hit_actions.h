#pragma once
// Placement shared by every effect that a hit shows (the hit effect itself
// and the debug marker of a delayed hit).
#include "platform/math/vector3.h"

namespace corvid::Skill {

class FxObject;
class HitCfg;

// Life = hitLifeTime, pass time 0, the given scale; placed at the target
// (turned by the attack direction in FromAttackDir placement).
void PlaceHitEffect(FxObject& fx, const HitCfg& hit, Vector3 targetPosition, Vector3 attackerMoveDir, Vector3 scale);

}  // namespace corvid::Skill
