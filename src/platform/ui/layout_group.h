#pragma once
// Layout groups: a horizontal or vertical row of the children's rectangles
// from the top-left corner, with padding and spacing, optionally growing the
// group's own rectangle to fit them. A layout is rebuilt when the layout
// rebuilder is asked to (LayoutRebuilder::ForceRebuildLayoutImmediate) and at
// the end of every frame in which it was marked dirty. Main thread only.
#include "platform/core/component.h"
#include "platform/math/vector2.h"

namespace corvid {

class RectTransform;

class LayoutGroup : public Component {
 public:
  float paddingLeft = 0, paddingRight = 0, paddingTop = 0, paddingBottom = 0;
  float spacing = 0;
  bool fitContent = false;  // the group's size follows its children

  // Places the active children (and sizes the group when fitContent).
  virtual void SetLayout() = 0;
  void SetDirty() { dirty_ = true; }

 protected:
  void OnEnable() override { dirty_ = true; }
  void LateUpdate() override;

 private:
  bool dirty_ = true;
};

class HorizontalLayoutGroup : public LayoutGroup {
 public:
  void SetLayout() override;
};

class VerticalLayoutGroup : public LayoutGroup {
 public:
  void SetLayout() override;
};

class LayoutRebuilder {
 public:
  // Lays out `rect` and everything below it now, children first, so that a
  // group sized by its children sees their final sizes.
  static void ForceRebuildLayoutImmediate(RectTransform* rect);
};

}  // namespace corvid
