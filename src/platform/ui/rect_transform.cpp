/*
 * Works out where a UI element lies from its anchors, pivot, position and size. Place does the
 * arithmetic for one level; rect and WorldRect call it with the parent's rectangle, which they get
 * by calling themselves on ParentRect until an element has none and the screen is used. Nothing is
 * cached, so a changed field counts from the next call.
 */
#include "platform/ui/rect_transform.h"

#include "platform/input/input.h"
#include "platform/core/scene_object.h"

namespace corvid {

namespace {

Vector2 Lerp(Vector2 a, Vector2 b, Vector2 t) { return {a.x + (b.x - a.x) * t.x, a.y + (b.y - a.y) * t.y}; }
}  // namespace

Rect RectTransform::ScreenRect() {
  return Rect(0, 0, static_cast<float>(Screen::width()), static_cast<float>(Screen::height()));
}

// The search starts at the parent object, so an element never finds itself and the recursion in
// rect and WorldRect moves upwards.
RectTransform* RectTransform::ParentRect() const {
  SceneObject* self = GetSceneObject();
  SceneObject* parent = self ? self->Parent() : nullptr;
  return parent ? parent->GetComponentInParent<RectTransform>() : nullptr;
}

// The anchor box and the element's size follow from the parent rectangle;
// both local and world forms share it.
static Rect Place(const RectTransform& t, Rect parent) {
  // With a parent 800 wide, both anchors and the pivot at 0.5, sizeDelta 100 and anchoredPosition
  // 10, the box is the point 400, the pivot lands at 410 and the left edge at 360.
  const Vector2 box_min = Lerp(parent.min(), parent.max(), t.anchorMin);
  const Vector2 box_max = Lerp(parent.min(), parent.max(), t.anchorMax);
  const Vector2 size{box_max.x - box_min.x + t.sizeDelta.x, box_max.y - box_min.y + t.sizeDelta.y};
  const Vector2 anchor_pivot = Lerp(box_min, box_max, t.pivot);
  const Vector2 pivot_at{anchor_pivot.x + t.anchoredPosition.x, anchor_pivot.y + t.anchoredPosition.y};
  return Rect(pivot_at.x - t.pivot.x * size.x, pivot_at.y - t.pivot.y * size.y, size.x, size.y);
}

Vector2 RectTransform::offsetMin() const {
  return {anchoredPosition.x - sizeDelta.x * pivot.x, anchoredPosition.y - sizeDelta.y * pivot.y};
}

Vector2 RectTransform::offsetMax() const {
  return {anchoredPosition.x + sizeDelta.x * (1 - pivot.x), anchoredPosition.y + sizeDelta.y * (1 - pivot.y)};
}

void RectTransform::SetOffsetMin(Vector2 value) {
  const Vector2 now = offsetMin();
  const Vector2 d{value.x - now.x, value.y - now.y};
  // The upper-right corner must stay put. With pivot 0.5, sizeDelta 100 and anchoredPosition 0,
  // moving offsetMin from -50 to -30 gives size 80 and position 10, so offsetMax is still 50.
  sizeDelta = {sizeDelta.x - d.x, sizeDelta.y - d.y};
  anchoredPosition = {anchoredPosition.x + d.x * (1 - pivot.x), anchoredPosition.y + d.y * (1 - pivot.y)};
}

void RectTransform::SetOffsetMax(Vector2 value) {
  const Vector2 now = offsetMax();
  const Vector2 d{value.x - now.x, value.y - now.y};
  sizeDelta = {sizeDelta.x + d.x, sizeDelta.y + d.y};
  anchoredPosition = {anchoredPosition.x + d.x * pivot.x, anchoredPosition.y + d.y * pivot.y};
}

Rect RectTransform::rect() const {
  const RectTransform* parent = ParentRect();
  const Rect placed = Place(*this, parent ? parent->rect() : ScreenRect());
  // Only the size is taken from the placement; the origin is moved so that the pivot falls on (0,
  // 0).
  return Rect(-pivot.x * placed.width, -pivot.y * placed.height, placed.width, placed.height);
}

Rect RectTransform::WorldRect() const {
  const RectTransform* parent = ParentRect();
  return Place(*this, parent ? parent->WorldRect() : ScreenRect());
}

}  // namespace corvid
