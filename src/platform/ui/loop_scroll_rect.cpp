/*
 * Shows a long list with a small pool of reused items. Layout sizes the content for the full list,
 * derives the first visible index from the content's position, grows the pool as needed and
 * assigns each item an index. It runs after scrolling in every LateUpdate and directly on a refill
 * or refresh. The items and the indexes they last showed are kept in parallel vectors, which must
 * grow and clear together.
 */
#include "platform/ui/loop_scroll_rect.h"

#include <algorithm>
#include <cmath>

#include "platform/core/log.h"
#include "platform/core/scene_object.h"

namespace corvid {

LoopScrollRect::LoopScrollRect(bool horizontalList) : horizontal_list_(horizontalList) {
  horizontal = horizontalList;
  vertical = !horizontalList;
}

// The extra cell covers the one partly scrolled out at the start: a view of 100 with stride 30
// needs ceil(3.33) + 1 = 5 items.
int LoopScrollRect::VisibleCount() const {
  const RectTransform* v = viewRect();
  if (!v) return 0;
  const float view = horizontal_list_ ? v->rect().width : v->rect().height;
  const float stride = (horizontal_list_ ? cellSize.x : cellSize.y) + spacing;
  if (stride <= 0) return 0;
  return static_cast<int>(std::ceil(view / stride)) + 1;
}

void LoopScrollRect::RefillCells() {
  // The position is reset before Layout, which computes the first index from it.
  if (RectTransform* c = content.Get()) c->anchoredPosition = Vector2();
  StopMovement();
  Layout(true);
}

void LoopScrollRect::RefreshCells() { Layout(true); }

void LoopScrollRect::ClearCells() {
  for (auto& item : items_)
    if (SceneObject* o = item.Get()) Object::Destroy(o);
  items_.clear();
  shown_.clear();
  // No longer matches a real count, so the next Layout sizes the content and refreshes everything
  // again.
  laid_out_count_ = -1;
}

void LoopScrollRect::LateUpdate() {
  // The base class goes first so that Layout works from the position it leaves.
  ScrollRect::LateUpdate();
  Layout(false);
}

void LoopScrollRect::Layout(bool refreshAll) {
  RectTransform* c = content.Get();
  if (!c) return;
  const float stride = (horizontal_list_ ? cellSize.x : cellSize.y) + spacing;
  if (stride <= 0) return;
  // The content spans every cell, so that scrolling and its limits are the list's.
  if (laid_out_count_ != totalCount) {
    // The last cell has no spacing after it: 10 cells with stride 30 and spacing 5 span 295. The
    // lower bound keeps an empty list from getting a negative length.
    const float length = std::max(0.0f, totalCount * stride - spacing);
    if (horizontal_list_) c->sizeDelta.x = length;
    else c->sizeDelta.y = length;
    laid_out_count_ = totalCount;
    refreshAll = true;
  }
  // Scrolled distance from the start of the list (content moving left or up).
  const float scrolled = horizontal_list_ ? -c->anchoredPosition.x : c->anchoredPosition.y;
  const int wanted = std::min(VisibleCount(), totalCount);
  // The upper limit keeps the window full at the end of the list: with 20 cells and 5 wanted,
  // `first` stops at 15.
  const int first = std::clamp(static_cast<int>(std::floor(std::max(0.0f, scrolled) / stride)), 0,
                               std::max(0, totalCount - wanted));
  // The pool only grows here; surplus items are deactivated below. A failed instantiation leaves
  // it short, and the next Layout tries again.
  while (static_cast<int>(items_.size()) < wanted) {
    if (!itemTemplate) break;
    SceneObject* item = nullptr;
    try {
      item = itemTemplate->Instantiate(c->GetTransform());
    } catch (const std::exception& e) {
      Log::Error(std::string("LoopScrollRect: the item template does not instantiate: ") + e.what());
      break;
    }
    items_.emplace_back(item);
    // No index equals -1, so a new item is sure to get its first refresh.
    shown_.push_back(-1);
  }
  first_ = first;
  for (size_t k = 0; k < items_.size(); ++k) {
    SceneObject* item = items_[k].Get();
    if (!item) continue;
    // Item k shows the index in the visible window that equals k modulo the
    // pool size, so that scrolling by one cell re-uses exactly one item.
    const int pool = static_cast<int>(items_.size());
    // The remainder of a negative number can be negative in C++, hence the added pool. With 5
    // items and first 7, item 2 shows 7; at first 8 it moves to 12 while the other four keep their
    // indexes.
    int index = first + ((static_cast<int>(k) - first) % pool + pool) % pool;
    const bool visible = index < totalCount && static_cast<int>(k) < wanted;
    item->SetActive(visible);
    if (!visible) {
      // Forgetting the index makes the item refresh when it becomes visible again, even at the
      // same index.
      shown_[k] = -1;
      continue;
    }
    if (RectTransform* rt = item->GetComponent<RectTransform>()) {
      rt->anchorMin = rt->anchorMax = {0, 1};
      rt->sizeDelta = cellSize;
      const float at = index * stride;
      rt->anchoredPosition = horizontal_list_ ? Vector2(at + rt->pivot.x * cellSize.x, -(1 - rt->pivot.y) * cellSize.y)
                                              : Vector2(rt->pivot.x * cellSize.x, -(at + (1 - rt->pivot.y) * cellSize.y));
    }
    // Listeners run only for a changed index or a full refresh, after the item has been activated
    // and placed.
    if (refreshAll || shown_[k] != index) {
      shown_[k] = index;
      onRefreshItem.Invoke(item, index);
    }
  }
}

}  // namespace corvid
