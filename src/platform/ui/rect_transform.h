#pragma once
// RectTransform: the rectangle a UI element occupies, laid out in its parent
// element's rectangle. It sits beside the scene object's Transform (which
// keeps the hierarchy); the parent rectangle is the nearest ancestor's
// RectTransform, or the screen (Screen::width x height) when there is none.
//
//   anchorMin, anchorMax  corners of the anchor box, as fractions of the parent
//   pivot                 the point of the element that anchoredPosition places
//   anchoredPosition      pivot's offset from the anchor box's pivot point
//   sizeDelta             the size beyond the anchor box (the size itself when
//                         both anchors are the same point)
//   offsetMin, offsetMax  the lower-left and upper-right corners' distances
//                         from the anchor box's corners (another view of
//                         anchoredPosition and sizeDelta; setting one moves
//                         that corner alone)
// Main thread only, like every component.
#include "platform/core/component.h"
#include "platform/math/rect.h"
#include "platform/math/vector2.h"

namespace corvid {

class RectTransform : public Component {
 public:
  Vector2 anchorMin{0.5f, 0.5f};
  Vector2 anchorMax{0.5f, 0.5f};
  Vector2 pivot{0.5f, 0.5f};
  Vector2 anchoredPosition{0.0f, 0.0f};
  Vector2 sizeDelta{100.0f, 100.0f};

  Vector2 offsetMin() const;
  Vector2 offsetMax() const;
  void SetOffsetMin(Vector2 value);
  void SetOffsetMax(Vector2 value);

  // The element's rectangle in its own space: the pivot is at (0, 0).
  Rect rect() const;
  // The element's rectangle in the space of the root element (the screen).
  Rect WorldRect() const;
  // The nearest ancestor element, or null at the top.
  RectTransform* ParentRect() const;

  // The rectangle that elements without a parent element lay out in.
  static Rect ScreenRect();
};

}  // namespace corvid
