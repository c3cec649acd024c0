#pragma once
// Time steps from outside the skill system pass through here: a NaN or
// infinite step would spread into every position and clock it touches, so it
// counts as 0, and the first one is logged.
#include <cmath>

namespace corvid::Skill {

void LogNonFiniteStep();
// The next non-finite step is logged again (tests).
void ResetNonFiniteStepLog();

inline float FiniteStep(float dt) {
  if (std::isfinite(dt)) [[likely]]
    return dt;
  LogNonFiniteStep();
  return 0.0f;
}

}  // namespace corvid::Skill
