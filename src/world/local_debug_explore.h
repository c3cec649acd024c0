#pragma once
// LocalDebugExplore: a local test controller for exploration movement. The
// four buttons (up, down, left, right) set `speed` while pressed and clear it
// when released; every physics step sets `speed` from the keyboard's arrow
// axes (so the buttons alone move nothing, as found; how the two should
// combine is open) and moves the body by speed × moveSpeed × the step.
// PressButton is the press-and-release button the controller listens to.
// Main thread only.
#include <vector>

#include "platform/core/component.h"
#include "platform/math/vector2.h"
#include "platform/core/object.h"
#include "platform/physics/rigidbody2d.h"
#include "platform/ui/pointer_event.h"
#include "platform/ui/ui_event.h"

namespace corvid {

class PressButton : public Component, public PointerHandler {
 public:
  UIEvent<> onPress;
  UIEvent<> onRelease;
  void OnPointerDown(PointerEventData&) override { onPress.Invoke(); }
  void OnPointerUp(PointerEventData&) override { onRelease.Invoke(); }
};

class LocalDebugExplore : public Component {
 public:
  Handle<Rigidbody2D> playerRigidbody;
  std::vector<Handle<PressButton>> joystickButtons;
  Vector2 speed;
  float moveSpeed = 20;

 protected:
  void Start() override;
  void FixedUpdate() override;
};

}  // namespace corvid
