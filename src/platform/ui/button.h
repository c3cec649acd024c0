#pragma once
// Button: a pressable UI element. Press() is what a tap on it does: when the
// button is interactable and live (enabled, its object active), the click
// listeners run. Input dispatch, the host's typed answers and tests all press
// through it.
#include "platform/core/component.h"
#include "platform/ui/ui_event.h"

namespace corvid {

class Button : public Component {
 public:
  UIEvent<> onClick;
  bool interactable = true;

  // True when the click went to the listeners.
  bool Press();
};

}  // namespace corvid
