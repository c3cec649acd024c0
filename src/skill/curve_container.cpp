/*
 * Searches the curves in order; the returned pointer is valid only until allCurves changes.
 */
#include "skill/curve_container.h"

namespace corvid::Skill {

const AnimationCurve* CurveContainer::FindCurve(std::string_view name) const {
  for (const auto& info : allCurves) {
    if (info.name == name) return &info.curve;
  }
  return nullptr;
}

}  // namespace corvid::Skill
