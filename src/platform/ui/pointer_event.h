#pragma once
// Pointer events of the UI toolkit: what a press, a drag and a release over a
// UI element tell the element. A component that reacts to the pointer also
// derives from PointerHandler and overrides the moments it cares for; the
// dispatcher (touch input, or a test calling it directly) finds it on the
// element under the point. Main thread only.
#include "platform/math/vector2.h"
#include "platform/core/object.h"

namespace corvid {

class SceneObject;

struct PointerEventData {
  int pointerId = 0;             // the finger id (the mouse is 0 as well)
  Vector2 position;              // screen pixels now
  Vector2 delta;                 // movement since the last event
  Vector2 pressPosition;         // where the press began
  double clickTime = 0;          // real time of the press
  int clickCount = 0;
  bool eligibleForClick = false; // a release now would be a click (not dragged away)
  bool dragging = false;
  // The objects that receive the rest of this pointer's press and drag; a
  // handler may take them over (a joystick that appears under the finger).
  Handle<SceneObject> pointerPress;
  Handle<SceneObject> pointerDrag;
  Handle<SceneObject> pointerEnter;
};

enum PointerEvents : unsigned {
  kPointerEnter = 1, kPointerExit = 2, kPointerDown = 4, kPointerUp = 8, kPointerClick = 16,
  kBeginDrag = 32, kDrag = 64, kEndDrag = 128, kAllPointerEvents = 255
};

class PointerHandler {
 public:
  virtual ~PointerHandler() = default;
  // The moments this handler takes (the dispatcher passes the others up the
  // hierarchy to a handler that takes them, as a press inside a scroll view
  // lets the view have the drag).
  virtual unsigned HandledEvents() const { return kAllPointerEvents; }
  // Whether the UI's ray cast finds this element now (a control that lets
  // pointers through while it is not activated says no).
  virtual bool AcceptsPointer() const { return true; }
  virtual void OnPointerEnter(PointerEventData&) {}
  virtual void OnPointerExit(PointerEventData&) {}
  virtual void OnPointerDown(PointerEventData&) {}
  virtual void OnPointerUp(PointerEventData&) {}
  virtual void OnPointerClick(PointerEventData&) {}
  virtual void OnBeginDrag(PointerEventData&) {}
  virtual void OnDrag(PointerEventData&) {}
  virtual void OnEndDrag(PointerEventData&) {}
};

}  // namespace corvid
