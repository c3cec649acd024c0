#pragma once
// The UI toolkit's ray cast: which UI elements that take pointer input lie
// under a screen point (pixels, origin at the bottom left). An element takes
// pointer input when its object is active, has a RectTransform containing
// the point, and carries an enabled component of a target kind: a Button, a
// PointerHandler, a Graphic with raycastTarget, or a kind registered with
// AddTargetKind; a CanvasGroup that does not block raycasts lets pointers
// through its subtree. Results come topmost first: by the canvases' sorting
// layer and order, then later in the hierarchy on top. Main thread.
#include <functional>
#include <vector>

#include "platform/math/vector2.h"

namespace corvid {

class Component;
class SceneObject;

struct UIRaycastResult {
  SceneObject* object = nullptr;
  Component* target = nullptr;  // the component that takes the input
  int order = 0;                // position in drawing order (higher is on top)
};

class UIRaycaster {
 public:
  // Clears `results` (kept as a buffer) and fills it, topmost first.
  static void RaycastAll(Vector2 screen, std::vector<UIRaycastResult>& results);
  static bool Hits(Vector2 screen);

  // Another kind of component that takes pointer input while it says so.
  using TargetKind = std::function<bool(const Component&)>;
  static void AddTargetKind(TargetKind kind);
};

}  // namespace corvid
