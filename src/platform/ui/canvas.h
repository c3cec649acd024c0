#pragma once
// Drawing order of the UI: a canvas (a UI root, or a nested canvas that
// overrides sorting) and a sorting group each carry a named sorting layer and
// an order within it; higher layers, then higher orders, draw on top. A
// canvas without override sorting draws with the nearest canvas above it.
// CanvasGroup fades a subtree and lets pointers through it; GraphicRaycaster
// marks a canvas whose elements the pointer reaches. Main thread only.
#include <string>
#include <string_view>

#include "platform/core/component.h"

namespace corvid {

// Sorting layers by name: "Default" is 0; a new name gets the next id, in
// the order of first use, and later layers draw above earlier ones.
class SortingLayer {
 public:
  static int NameToID(std::string_view name);
  static std::string IDToName(int id);  // "" for an unknown id
  // Where the layer stands in drawing order (0 for "Default").
  static int GetLayerValueFromID(int id);
  static void Reset();  // only "Default" (tests)
};

class Canvas : public Component {
 public:
  bool overrideSorting = false;
  int sortingOrder = 0;

  int sortingLayerID() const { return sorting_layer_id_; }
  void SetSortingLayerID(int id) { sorting_layer_id_ = id; }
  std::string sortingLayerName() const { return SortingLayer::IDToName(sorting_layer_id_); }
  void SetSortingLayerName(std::string_view name) { sorting_layer_id_ = SortingLayer::NameToID(name); }

  bool isRootCanvas() const;
  Canvas* rootCanvas();
  // The canvas whose layer and order this one draws with: itself when it
  // is a root or overrides sorting, else the nearest such one above.
  const Canvas* SortingCanvas() const;
  // (layer value, order) of what this canvas draws.
  long long SortKey() const;

 private:
  int sorting_layer_id_ = 0;
};

class SortingGroup : public Component {
 public:
  int sortingOrder = 0;
  int sortingLayerID() const { return sorting_layer_id_; }
  void SetSortingLayerID(int id) { sorting_layer_id_ = id; }
  std::string sortingLayerName() const { return SortingLayer::IDToName(sorting_layer_id_); }
  void SetSortingLayerName(std::string_view name) { sorting_layer_id_ = SortingLayer::NameToID(name); }

 private:
  int sorting_layer_id_ = 0;
};

class CanvasGroup : public Component {
 public:
  float alpha = 1;
  bool interactable = true;
  bool blocksRaycasts = true;
};

// Marks a canvas whose elements take pointer input.
class GraphicRaycaster : public Component {};

// The sorting key of an object: its nearest canvas's, or 0 outside canvases.
long long UISortKey(const class SceneObject& object);

}  // namespace corvid
