#include "input/input_raycast.h"

namespace corvid::InputRaycast {

void TakeMainCamera() {}
void ReleaseMainCamera() {}
bool HitsUI(Vector2) { return false; }
SceneObject* PickObject(Vector2, int) { return nullptr; }

}  // namespace corvid::InputRaycast
