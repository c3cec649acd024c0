#pragma once
// Small object helpers of the skill system.
#include <optional>

#include "platform/math/animation_curve.h"
#include "platform/core/object.h"

namespace corvid::Skill {

class UtilitiesFunction {
 public:
  // Destroys an engine object that is alive; anything else is ignored.
  static void DoDestroy(Object* obj) {
    if (Object::IsAlive(obj)) Object::Destroy(obj);
  }
  // None for no curve or a curve without keys; else the same keys (wrap modes
  // are not copied).
  static std::optional<AnimationCurve> Clone(const AnimationCurve* curve) {
    if (!curve || curve->length() == 0) return std::nullopt;
    return AnimationCurve(curve->keys());
  }
};

}  // namespace corvid::Skill
