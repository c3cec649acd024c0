#pragma once
// ScrollRect: a content rectangle moved inside a viewport by dragging, with
// its normalised position (0 at the left or bottom, 1 at the right or top),
// inertia that runs down after a drag, and clamping to the content's edges.
// Positions are the content's anchoredPosition in the viewport's space. Main
// thread only.
#include "platform/core/component.h"
#include "platform/math/vector2.h"
#include "platform/core/object.h"
#include "platform/ui/pointer_event.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_event.h"

namespace corvid {

class ScrollRect : public Component, public PointerHandler {
 public:
  enum class MovementType { Unrestricted = 0, Elastic = 1, Clamped = 2 };

  Handle<RectTransform> content;
  Handle<RectTransform> viewport;  // none: the scroll rectangle's own
  bool horizontal = true;
  bool vertical = true;
  MovementType movementType = MovementType::Clamped;
  bool inertia = true;
  float decelerationRate = 0.135f;  // velocity kept after one second
  Vector2 velocity;
  UIEvent<Vector2> onValueChanged;

  RectTransform* viewRect() const;
  Vector2 normalizedPosition() const;
  void SetNormalizedPosition(Vector2 p);
  float horizontalNormalizedPosition() const { return normalizedPosition().x; }
  float verticalNormalizedPosition() const { return normalizedPosition().y; }
  void SetHorizontalNormalizedPosition(float x);
  void SetVerticalNormalizedPosition(float y);
  bool dragging() const { return dragging_; }
  void StopMovement() { velocity = Vector2(); }

  // Only the drag: presses and clicks go on to the elements inside.
  unsigned HandledEvents() const override { return kBeginDrag | kDrag | kEndDrag; }
  void OnBeginDrag(PointerEventData& data) override;
  void OnDrag(PointerEventData& data) override;
  void OnEndDrag(PointerEventData& data) override;

  // Moves the content to `position` (clamped as the movement type says).
  void SetContentAnchoredPosition(Vector2 position);

 protected:
  void LateUpdate() override;
  // How far the content may move from its start, per axis: [min, max].
  void Limits(Vector2& min, Vector2& max) const;

 private:
  bool dragging_ = false;
  Vector2 press_cursor_;
  Vector2 content_start_;
  Vector2 last_position_;
};

}  // namespace corvid
