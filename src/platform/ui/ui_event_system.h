#pragma once
// Pointer-event dispatch: presses, moves and releases of each pointer become
// the UI's pointer events on the topmost element under the point (the UI ray
// cast), each delivered to the nearest handler up the hierarchy that takes
// it: enter and exit as the pointer crosses elements, down and up to the
// pressed element, click when released over it without having dragged,
// begin drag / drag / end drag once it moved more than kDragThreshold
// pixels. A Button takes clicks. Pointers come from the frame's touches (or
// the mouse as pointer 0 without a touch screen) through the EventSystem
// component, or from direct calls (tests and scripts). Main thread only.
#include "platform/core/component.h"
#include "platform/math/vector2.h"
#include "platform/ui/pointer_event.h"

namespace corvid {

class UIEventSystem {
 public:
  static constexpr float kDragThreshold = 10;  // pixels
  static void PointerDown(int pointerId, Vector2 position);
  static void PointerMove(int pointerId, Vector2 position);
  static void PointerUp(int pointerId, Vector2 position);
  // The frame's touches (or mouse), as the EventSystem component does each frame.
  static void ProcessFrame();
  // The state of a pointer that is down (null when it is not).
  static const PointerEventData* Pointer(int pointerId);
  static void Reset();
};

// Drives UIEventSystem from the frame's input; a scene carries one.
class EventSystem : public Component {
 protected:
  void Update() override { UIEventSystem::ProcessFrame(); }
};

}  // namespace corvid
