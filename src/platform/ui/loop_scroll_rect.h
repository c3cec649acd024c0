#pragma once
// The recycling scroll list: a scroll rectangle over `totalCount` cells of
// one size, of which only the visible ones (plus one) exist as items, made
// once from the item template and re-used as the list scrolls. Each time an
// item is given another index, onRefreshItem(item, index) runs, so the
// owner fills it with that index's data. Main thread only.
#include <memory>
#include <vector>

#include "platform/core/scene.h"
#include "platform/ui/scroll_rect.h"

namespace corvid {

class LoopScrollRect : public ScrollRect {
 public:
  std::shared_ptr<ObjectTemplate> itemTemplate;
  int totalCount = 0;
  Vector2 cellSize{100, 100};
  float spacing = 0;
  UIEvent<SceneObject*, int> onRefreshItem;

  // Back to the first cell, every shown item refreshed.
  void RefillCells();
  // Refreshes every shown item in place.
  void RefreshCells();
  // Destroys every item (the pool is made anew as needed).
  void ClearCells();
  int ItemCount() const { return static_cast<int>(items_.size()); }
  int FirstShownIndex() const { return first_; }

 protected:
  explicit LoopScrollRect(bool horizontalList);
  void LateUpdate() override;
  void OnDestroy() override { ClearCells(); }

 private:
  void Layout(bool refreshAll);
  int VisibleCount() const;

  bool horizontal_list_;
  std::vector<Handle<SceneObject>> items_;
  std::vector<int> shown_;  // index each item shows, -1 none
  int first_ = 0;
  int laid_out_count_ = -1;
};

class LoopHorizontalScrollRect : public LoopScrollRect {
 public:
  LoopHorizontalScrollRect() : LoopScrollRect(true) {}
};

class LoopVerticalScrollRect : public LoopScrollRect {
 public:
  LoopVerticalScrollRect() : LoopScrollRect(false) {}
};

}  // namespace corvid
