/*
 * Moves an axis value towards the control's input while held and back to zero after release,
 * deriving the speed value from it each time.
 */
#include "input/etc_axis.h"

#include <algorithm>
#include <cmath>

namespace corvid {

void ETCAxis::UpdateAxis(float realValue, bool isOnDrag, float deltaTime) {
  if (!enable) {
    axisValue = axisSpeedValue = 0;
    return;
  }
  if (!std::isfinite(realValue)) realValue = 0;
  realValue = std::clamp(realValue, -1.0f, 1.0f);
  if (isEnertia && isOnDrag) {
    // With inertia 0.1 and a full push from rest, the value goes 0, 0.1, 0.19; the next line ends
    // the approach, which would otherwise only creep closer.
    axisValue += (realValue - axisValue) * std::clamp(inertia, 0.0f, 1.0f);
    if (std::fabs(axisValue - realValue) < inertiaThreshold * 0.01f) axisValue = realValue;
  } else if (isOnDrag || !isEnertia) {
    axisValue = realValue;
  }
  axisSpeedValue = axisValue * speed * deltaTime;
}

void ETCAxis::DoGravity(bool isOnDrag, float deltaTime) {
  if (isOnDrag || !isEnertia || axisValue == 0) return;
  if (gravity > 0) {
    const float step = gravity * deltaTime;
    // A step larger than what is left gives zero, so the value cannot swing past it to the other
    // sign.
    axisValue = std::fabs(axisValue) <= step ? 0 : axisValue - std::copysign(step, axisValue);
  }
  if (std::fabs(axisValue) < inertiaThreshold) axisValue = 0;
  axisSpeedValue = axisValue * speed * deltaTime;
}

void ETCAxis::DoDirectAction() const {
  if (directAction) directAction(*this);
}

void ETCAxis::ResetAxis() {
  axisValue = axisSpeedValue = 0;
  axisState = AxisState::None;
}

}  // namespace corvid
