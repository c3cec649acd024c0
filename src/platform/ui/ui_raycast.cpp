/*
 * Lists the objects under a screen point that take pointer input, topmost first. RaycastAll walks
 * the trees of the current engine loop's roots, numbering objects as it meets them, and sorts the
 * hits afterwards. Kinds added through AddTargetKind are kept for the whole process and asked in
 * each later ray cast.
 */
#include "platform/ui/ui_raycast.h"

#include <algorithm>

#include "platform/core/engine_loop.h"
#include "platform/core/scene_object.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/pointer_event.h"
#include "platform/ui/rect_transform.h"

namespace corvid {

namespace {

struct State {
  std::vector<UIRaycaster::TargetKind> kinds;
};

State& S() {
  static State state;
  return state;
}

// The first component that qualifies wins, so an object gives at most one result. A Button that is
// not interactable doesn't end the search: a raycastTarget Graphic beside it still takes the
// point.
Component* TargetOf(const SceneObject& object) {
  for (const auto& c : object.Components()) {
    if (!c->Enabled()) continue;
    if (const auto* button = dynamic_cast<const Button*>(c.get()); button && button->interactable) return c.get();
    if (const auto* handler = dynamic_cast<const PointerHandler*>(c.get()); handler && handler->AcceptsPointer())
      return c.get();
    if (const auto* graphic = dynamic_cast<const Graphic*>(c.get()); graphic && graphic->raycastTarget) return c.get();
    for (const auto& kind : S().kinds)
      if (kind(*c)) return c.get();
  }
  return nullptr;
}

// Parents are numbered before their children. The counter is passed by reference and runs on
// across siblings and roots, so a higher number means later in the hierarchy.
void Walk(SceneObject* object, Vector2 p, int& order, std::vector<UIRaycastResult>& out) {
  if (!object->ActiveInHierarchy()) return;
  if (const CanvasGroup* g = object->GetComponent<CanvasGroup>(); g && g->Enabled() && !g->blocksRaycasts) return;
  ++order;
  if (const RectTransform* rt = object->GetComponent<RectTransform>()) {
    const bool inside = rt->WorldRect().Contains(p);
    if (inside) {
      if (Component* target = TargetOf(*object)) out.push_back({object, target, order});
    }
    // A mask lets nothing below it take a point outside its rectangle.
    if (!inside) {
      if (const RectMask2D* m = object->GetComponent<RectMask2D>(); m && m->Enabled()) return;
    }
  }
  // Reached even when the point is outside this object, since children may extend beyond their
  // parent; only an enabled mask stops that.
  for (Transform* child : object->GetTransform()->Children()) Walk(child->GetSceneObject(), p, order, out);
}

}  // namespace

void UIRaycaster::RaycastAll(Vector2 screen, std::vector<UIRaycastResult>& results) {
  results.clear();
  EngineLoop* engine = EngineLoop::Current();
  if (!engine) return;
  int order = 0;
  for (SceneObject* root : engine->Roots()) Walk(root, screen, order, results);
  // With equal sort keys the later object comes first, 7 before 3. No two results share an order
  // number, so the outcome is fixed although std::sort is not stable.
  std::sort(results.begin(), results.end(), [&](const UIRaycastResult& a, const UIRaycastResult& b) {
    const long long ka = UISortKey(*a.object), kb = UISortKey(*b.object);
    if (ka != kb) return ka > kb;
    return a.order > b.order;
  });
}

bool UIRaycaster::Hits(Vector2 screen) {
  static std::vector<UIRaycastResult> buffer;  // one shared buffer, as touches are handled one at a time
  RaycastAll(screen, buffer);
  return !buffer.empty();
}

void UIRaycaster::AddTargetKind(TargetKind kind) { S().kinds.push_back(std::move(kind)); }

}  // namespace corvid
