#pragma once
// Draw order of windows and of the layers inside them. A window's canvas and
// sorting group sort in the sorting layer named after the window object's
// parent (the layer roots under the UI root are named after the sorting
// layers), at the window's sortingOrder; each UILayer inside it (its
// particle effects, a 3D model) draws at the window's order + layerDiff.
// Main thread only.
#include <vector>

#include "platform/core/component.h"
#include "platform/core/object.h"
#include "platform/ui/canvas.h"

namespace corvid {

class UILayer;

class UIWindow : public Component {
 public:
  int sortingOrder = 0;
  int sortingLayerID = 0;
  int depth = 0;  // the script-side window manager's; stored only
  Handle<Canvas> canvas;
  Handle<SortingGroup> sortingGroup;

  void SetSoringOrder(int depth, int order);
  int GetSortingOrder() const { return sortingOrder; }
  void AddUILayer(UILayer* layer);
  void RemoveUILayer(UILayer* layer);
  void RefreshOrder();
  const std::vector<Handle<UILayer>>& ChildLayers() const { return childLayers_; }

 protected:
  void Awake() override;
  void OnEnable() override { RefreshOrder(); }

 private:
  void UpdateOwnGroup();
  std::vector<Handle<UILayer>> childLayers_;
};

class UILayer : public Component {
 public:
  int layerDiff = 0;
  Handle<Canvas> parentCanvas, thisCanvas;
  Handle<SortingGroup> parentSortingGroup, thisSorintGroup;
  Handle<GraphicRaycaster> thisGraphicRaycaster;
  Handle<UIWindow> parentWnd;

  void Setup() {}
  void RefreshOrder();

 protected:
  void Start() override;
  void OnDestroy() override;
};

}  // namespace corvid
