/*
 * Keeps a window and its layers drawing in a fixed relation. SetSoringOrder stores a new order,
 * and RefreshOrder pushes it to the window's canvas and sorting group and then to each live layer.
 * A layer finds its window in Start, registers with it and works out its own order from the
 * window's; OnDestroy takes it off the list again.
 */
#include "ui/ui_window.h"

#include <algorithm>

#include "platform/core/scene_object.h"

namespace corvid {

namespace {
template <class T>
T* Ensure(SceneObject* o) {
  T* c = o->GetComponent<T>();
  return c ? c : o->AddComponent<T>();
}
}  // namespace

void UIWindow::Awake() {
  SceneObject* self = GetSceneObject();
  Transform* parent = GetTransform()->Parent();
  // A window without a parent sorts in "Default".
  const std::string layer = parent ? parent->GetSceneObject()->Name() : "Default";
  Canvas* c = Ensure<Canvas>(self);
  c->overrideSorting = true;  // the window sorts on its own, not with its parent canvas
  c->SetSortingLayerName(layer);
  SortingGroup* g = Ensure<SortingGroup>(self);
  g->SetSortingLayerName(layer);
  canvas = c;
  sortingGroup = g;
  // Read only after the layer name is set, since the layers copy this ID from the window.
  sortingLayerID = c->sortingLayerID();
}

void UIWindow::SetSoringOrder(int newDepth, int order) {
  sortingOrder = order;
  depth = newDepth;
  RefreshOrder();
}

void UIWindow::RefreshOrder() {
  if (Canvas* c = canvas.Get()) c->sortingOrder = sortingOrder;
  if (SortingGroup* g = sortingGroup.Get()) g->sortingOrder = sortingOrder;
  for (auto& layer : childLayers_)
    if (UILayer* l = layer.Get()) l->RefreshOrder();
}

void UIWindow::AddUILayer(UILayer* layer) {
  if (layer && std::none_of(childLayers_.begin(), childLayers_.end(), [&](auto& h) { return h.Get() == layer; }))
    childLayers_.emplace_back(layer);
  UpdateOwnGroup();
}

void UIWindow::RemoveUILayer(UILayer* layer) {
  // Also drops handles whose layer is gone, so that dead entries do not keep the window's own
  // group disabled.
  std::erase_if(childLayers_, [&](auto& h) { return !h.Get() || h.Get() == layer; });
  UpdateOwnGroup();
}

// A window with layers of its own leaves the grouping to them.
void UIWindow::UpdateOwnGroup() {
  if (SortingGroup* g = sortingGroup.Get()) g->SetEnabled(childLayers_.empty());
}

void UILayer::Start() {
  SceneObject* self = GetSceneObject();
  Transform* parent = GetTransform()->Parent();
  parentWnd = parent ? parent->GetSceneObject()->GetComponentInParent<UIWindow>() : nullptr;
  Canvas* c = Ensure<Canvas>(self);
  thisCanvas = c;
  thisSorintGroup = Ensure<SortingGroup>(self);
  // With its own canvas the layer needs its own ray-caster to keep its controls clickable.
  thisGraphicRaycaster = Ensure<GraphicRaycaster>(self);
  c->overrideSorting = true;
  if (UIWindow* w = parentWnd.Get()) w->AddUILayer(this);
  RefreshOrder();
}

void UILayer::RefreshOrder() {
  UIWindow* w = parentWnd.Get();
  if (!w) return;
  // A window at 100 with a layerDiff of -1 puts this layer at 99, behind the window.
  const int order = w->sortingOrder + layerDiff;
  if (Canvas* c = thisCanvas.Get()) {
    c->SetSortingLayerID(w->sortingLayerID);
    c->sortingOrder = order;
  }
  if (SortingGroup* g = thisSorintGroup.Get()) {
    g->SetSortingLayerID(w->sortingLayerID);
    g->sortingOrder = order;
  }
}

void UILayer::OnDestroy() {
  if (UIWindow* w = parentWnd.Get()) w->RemoveUILayer(this);
}

}  // namespace corvid
