#include "platform/ui/scroll_rect.h"

#include <algorithm>
#include <cmath>

#include "platform/core/scene_object.h"
#include "platform/core/time.h"

namespace corvid {

RectTransform* ScrollRect::viewRect() const {
  if (RectTransform* v = viewport.Get()) return v;
  return GetSceneObject()->GetComponent<RectTransform>();
}

// The content sits in the viewport's space; the limits are the positions at
// which an edge of the content meets the same edge of the viewport.
void ScrollRect::Limits(Vector2& min, Vector2& max) const {
  const RectTransform* c = content.Get();
  const RectTransform* v = viewRect();
  if (!c || !v) {
    min = max = Vector2();
    return;
  }
  const Rect view = v->WorldRect();
  const Rect box = c->WorldRect();
  const Vector2 pos = c->anchoredPosition;
  // Offsets of the content's edges from the viewport's at this position.
  const float left = box.xMin() - view.xMin(), right = box.xMax() - view.xMax();
  const float bottom = box.yMin() - view.yMin(), top = box.yMax() - view.yMax();
  // Horizontal: from the content's right edge at the viewport's right
  // (scrolled to the end) to its left edge at the viewport's left.
  if (box.width > view.width) {
    min.x = pos.x - right;
    max.x = pos.x - left;
  } else {
    min.x = max.x = pos.x - left;
  }
  if (box.height > view.height) {
    min.y = pos.y - top;
    max.y = pos.y - bottom;
  } else {
    min.y = max.y = pos.y - top;
  }
}

Vector2 ScrollRect::normalizedPosition() const {
  const RectTransform* c = content.Get();
  if (!c) return {};
  Vector2 min, max;
  Limits(min, max);
  const Vector2 p = c->anchoredPosition;
  // 0 with the left (bottom) edges together; 1 with the right (top) edges.
  const float x = max.x > min.x ? (max.x - p.x) / (max.x - min.x) : 0.0f;
  const float y = max.y > min.y ? (max.y - p.y) / (max.y - min.y) : 0.0f;
  return {x, y};
}

void ScrollRect::SetNormalizedPosition(Vector2 n) {
  RectTransform* c = content.Get();
  if (!c) return;
  Vector2 min, max;
  Limits(min, max);
  Vector2 p = c->anchoredPosition;
  if (max.x > min.x) p.x = max.x - n.x * (max.x - min.x);
  if (max.y > min.y) p.y = max.y - n.y * (max.y - min.y);
  if (p != c->anchoredPosition) {
    c->anchoredPosition = p;
    onValueChanged.Invoke(normalizedPosition());
  }
}

void ScrollRect::SetHorizontalNormalizedPosition(float x) { SetNormalizedPosition({x, normalizedPosition().y}); }
void ScrollRect::SetVerticalNormalizedPosition(float y) { SetNormalizedPosition({normalizedPosition().x, y}); }

void ScrollRect::SetContentAnchoredPosition(Vector2 p) {
  RectTransform* c = content.Get();
  if (!c) return;
  if (!horizontal) p.x = c->anchoredPosition.x;
  if (!vertical) p.y = c->anchoredPosition.y;
  if (movementType != MovementType::Unrestricted) {
    Vector2 min, max;
    Limits(min, max);
    p.x = std::clamp(p.x, min.x, max.x);
    p.y = std::clamp(p.y, min.y, max.y);
  }
  if (p != c->anchoredPosition) {
    c->anchoredPosition = p;
    onValueChanged.Invoke(normalizedPosition());
  }
}

void ScrollRect::OnBeginDrag(PointerEventData& data) {
  if (!content.Get()) return;
  dragging_ = true;
  velocity = Vector2();
  // From the press, so the content stays under the finger through the drag threshold.
  press_cursor_ = data.pressPosition;
  content_start_ = content->anchoredPosition;
  last_position_ = content_start_;
}

void ScrollRect::OnDrag(PointerEventData& data) {
  if (!dragging_ || !content.Get()) return;
  SetContentAnchoredPosition(content_start_ + (data.position - press_cursor_));
  const float dt = static_cast<float>(Time::UnscaledDeltaTime());
  if (dt > 0) {
    const Vector2 v = (content->anchoredPosition - last_position_) / dt;
    velocity = Vector2::Lerp(velocity, v, std::min(1.0f, dt * 10));
  }
  last_position_ = content->anchoredPosition;
}

void ScrollRect::OnEndDrag(PointerEventData&) { dragging_ = false; }

void ScrollRect::LateUpdate() {
  RectTransform* c = content.Get();
  if (!c || dragging_ || !inertia) return;
  if (velocity.sqrMagnitude() < 1) {
    velocity = Vector2();
    return;
  }
  const float dt = static_cast<float>(Time::UnscaledDeltaTime());
  velocity *= std::pow(decelerationRate, dt);
  const Vector2 before = c->anchoredPosition;
  SetContentAnchoredPosition(before + velocity * dt);
  // Stopped by an edge: the motion along that axis is over.
  const Vector2 after = c->anchoredPosition;
  if (after.x == before.x) velocity.x = 0;
  if (after.y == before.y) velocity.y = 0;
}

}  // namespace corvid
