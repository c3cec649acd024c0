#include "input/input_raycast.h"

#include "platform/ui/ui_raycast.h"

namespace corvid::InputRaycast {

// Object picking needs a camera and colliders; until the scene has them the
// ray finds nothing, as a scene without a main camera does.
void TakeMainCamera() {}
void ReleaseMainCamera() {}
bool HitsUI(Vector2 screen) { return UIRaycaster::Hits(screen); }
SceneObject* PickObject(Vector2, int) { return nullptr; }

}  // namespace corvid::InputRaycast
