/*
 * Places children one after another along a main axis and can size the group to fit them. Both
 * directions share one template, reached through SetLayout. That is called either from LateUpdate
 * when the group is dirty, or from a forced rebuild that walks the tree and ignores the dirty
 * flag.
 */
#include "platform/ui/layout_group.h"

#include <algorithm>

#include "platform/core/scene_object.h"
#include "platform/ui/rect_transform.h"

namespace corvid {

namespace {

template <bool kHorizontal>
void Arrange(LayoutGroup& g) {
  RectTransform* self = g.GetSceneObject()->GetComponent<RectTransform>();
  if (!self) return;
  // Running position along the main axis, starting after the leading padding; `across` tracks the
  // largest child on the other axis.
  float offset = kHorizontal ? g.paddingLeft : g.paddingTop;
  float across = 0;
  bool first = true;
  for (Transform* t : g.GetTransform()->Children()) {
    SceneObject* child = t->GetSceneObject();
    RectTransform* rt = child->GetComponent<RectTransform>();
    // Skipped children take neither room nor spacing, since `first` and `offset` change only after
    // this test.
    if (!rt || !child->ActiveSelf()) continue;
    if (!first) offset += g.spacing;
    first = false;
    const Vector2 size = rt->rect().width > 0 || rt->rect().height > 0 ? Vector2(rt->rect().width, rt->rect().height)
                                                                       : rt->sizeDelta;
    rt->anchorMin = rt->anchorMax = {0, 1};  // measured from the group's top-left corner
    if (kHorizontal) {
      // The anchored position is that of the pivot, and y runs downwards as negative values. With
      // offset 10, paddingTop 5, pivot (0.5, 0.5) and a 40 x 20 child it is (30, -15).
      rt->anchoredPosition = {offset + rt->pivot.x * size.x, -(g.paddingTop + (1 - rt->pivot.y) * size.y)};
      offset += size.x;
      across = std::max(across, size.y);
    } else {
      rt->anchoredPosition = {g.paddingLeft + rt->pivot.x * size.x, -(offset + (1 - rt->pivot.y) * size.y)};
      offset += size.y;
      across = std::max(across, size.x);
    }
  }
  if (!g.fitContent) return;
  if (kHorizontal) {
    // `offset` already holds the leading padding, so only the trailing one is added: padding 10 on
    // both sides, two children of 40 and spacing 5 give 95 + 10 = 105.
    self->sizeDelta = {offset + g.paddingRight, across + g.paddingTop + g.paddingBottom};
  } else {
    self->sizeDelta = {across + g.paddingLeft + g.paddingRight, offset + g.paddingBottom};
  }
}

// Recursing before laying out this object's own groups makes fitted child sizes available to the
// parent.
void RebuildTree(SceneObject* object) {
  for (Transform* child : object->GetTransform()->Children()) RebuildTree(child->GetSceneObject());
  for (const auto& c : object->Components())
    if (auto* g = dynamic_cast<LayoutGroup*>(c.get()); g && g->IsActiveAndEnabled()) g->SetLayout();
}

}  // namespace

void LayoutGroup::LateUpdate() {
  if (!dirty_) return;
  // Cleared before the layout runs, so a SetDirty made during it holds for the next LateUpdate.
  dirty_ = false;
  SetLayout();
}

void HorizontalLayoutGroup::SetLayout() { Arrange<true>(*this); }
void VerticalLayoutGroup::SetLayout() { Arrange<false>(*this); }

void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform* rect) {
  if (rect && rect->GetSceneObject()) RebuildTree(rect->GetSceneObject());
}

}  // namespace corvid
