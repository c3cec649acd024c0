/*
 * Eases the shown hp toward the real value and keeps the label on the current name.
 */
#include "world/combat_role.h"

#include <algorithm>

#include "platform/core/time.h"

namespace corvid {

void CombatRole::SetName(const std::string& name) {
  name_ = name;
  if (Text* label = textName.Get()) label->SetText(name);
}

void CombatRole::Step(float dt) {
  if (hpView - hp == 1.0f) return;
  // With lerpSpeed 100 a 0.016 s frame gives 1.6, clamped to 0.9.
  const float factor = std::clamp(dt * lerpSpeed, LERP_MIN, LERP_MAX);
  hpView = hpView + (hp - hpView) * factor;
}

void CombatRole::Update() { Step(float(Time::DeltaTime())); }

}  // namespace corvid
