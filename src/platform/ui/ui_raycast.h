#pragma once
// The UI toolkit's ray cast: which UI elements that take pointer input lie
// under a screen point (pixels, origin at the bottom left). An element takes
// pointer input when its object is active, has a RectTransform containing
// the point, and carries an enabled component of a target kind: a Button, a
// PointerHandler, or a kind registered with AddTargetKind (images, scroll
// views). Results come topmost first: later in the hierarchy draws on top,
// unless a sort key (canvases' sorting orders) says otherwise. Main thread.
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
  // What orders elements across canvases (a larger key is drawn later);
  // none: the hierarchy order alone.
  using SortKey = std::function<long long(const SceneObject&)>;
  static void SetSortKey(SortKey key);
};

}  // namespace corvid
