/*
 * Turns sorting layers and orders into one number that can be compared. Layer names live in a
 * process-wide list whose index is the id. A canvas climbs its ancestors to the one it sorts with,
 * and that canvas's layer and order are packed into the key.
 */
#include "platform/ui/canvas.h"

#include <vector>

#include "platform/core/process_state.h"
#include "platform/core/scene_object.h"

namespace corvid {

namespace {
std::vector<std::string>& Layers() {
  static std::vector<std::string> layers{"Default"};
  return layers;
}
}  // namespace

// Looking up an unknown name registers it, so even a query can add a layer.
int SortingLayer::NameToID(std::string_view name) {
  auto& layers = Layers();
  for (size_t i = 0; i < layers.size(); ++i)
    if (layers[i] == name) return static_cast<int>(i);
  layers.emplace_back(name);
  return static_cast<int>(layers.size() - 1);
}

std::string SortingLayer::IDToName(int id) {
  const auto& layers = Layers();
  return id >= 0 && static_cast<size_t>(id) < layers.size() ? layers[id] : std::string();
}

int SortingLayer::GetLayerValueFromID(int id) { return id; }

// Ids already held by canvases are not changed; those above 0 name nothing until layers are
// registered again.
void SortingLayer::Reset() { Layers() = {"Default"}; }
CORVID_PROCESS_RESET(SortingLayer, &SortingLayer::Reset);

// The search starts at the parent so that this canvas does not find itself.
bool Canvas::isRootCanvas() const {
  SceneObject* o = GetSceneObject();
  Transform* parent = o ? o->GetTransform()->Parent() : nullptr;
  return !parent || !parent->GetSceneObject()->GetComponentInParent<Canvas>();
}

// A canvas that is not a root has a parent with a canvas at or above it, so the chain of calls
// meets no null.
Canvas* Canvas::rootCanvas() {
  Canvas* c = this;
  while (!c->isRootCanvas()) c = c->GetTransform()->Parent()->GetSceneObject()->GetComponentInParent<Canvas>();
  return c;
}

const Canvas* Canvas::SortingCanvas() const {
  const Canvas* c = this;
  while (!c->overrideSorting && !c->isRootCanvas())
    c = c->GetTransform()->Parent()->GetSceneObject()->GetComponentInParent<Canvas>();
  return c;
}

// The layer fills the high 32 bits. Adding 2^31 moves the signed order into 0..2^32-1, so a
// negative order cannot sink into the layer below: layer 1 with order -5 gives 4294967296 - 5 +
// 2147483648 = 6442450939.
long long Canvas::SortKey() const {
  const Canvas* c = SortingCanvas();
  return (static_cast<long long>(SortingLayer::GetLayerValueFromID(c->sorting_layer_id_)) << 32) +
         static_cast<long long>(c->sortingOrder) + (1ll << 31);
}

// Without a canvas the key equals that of layer 0 with order 0.
long long UISortKey(const SceneObject& object) {
  const Canvas* canvas = object.GetComponentInParent<Canvas>();
  return canvas ? canvas->SortKey() : (1ll << 31);
}

}  // namespace corvid
