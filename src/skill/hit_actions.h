#pragma once
// Placement shared by every effect that a hit shows (the hit effect itself
// and the debug marker of a delayed hit), and the guard that keeps values
// from records (which a file may give as NaN or infinity) out of positions.
#include <cmath>

#include "platform/math/vector3.h"

namespace corvid::Skill {

class FxObject;
class HitCfg;

// Life = hitLifeTime, pass time 0, the given scale; placed at the target
// (turned by the attack direction in FromAttackDir placement).
void PlaceHitEffect(FxObject& fx, const HitCfg& hit, Vector3 targetPosition, Vector3 attackerMoveDir, Vector3 scale);

inline float FiniteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }
inline Vector3 FiniteOr(Vector3 v, float fallback) {
  return {FiniteOr(v.x, fallback), FiniteOr(v.y, fallback), FiniteOr(v.z, fallback)};
}

}  // namespace corvid::Skill
