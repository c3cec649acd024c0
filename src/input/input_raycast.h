#pragma once
// What the gesture processor asks of the scene: the UI element under a screen
// point, and the object under it seen from the main camera. Main thread.
#include "platform/math/vector2.h"

namespace corvid {

class SceneObject;

namespace InputRaycast {

// Keeps the scene's main camera for the whole run (taken once, as picking
// uses the same camera throughout); Release drops it.
void TakeMainCamera();
void ReleaseMainCamera();
// True when a UI element that takes pointer input lies under the point.
bool HitsUI(Vector2 screen);
// The object of the nearest collider on a layer of `mask` under the point.
SceneObject* PickObject(Vector2 screen, int mask);

}  // namespace InputRaycast
}  // namespace corvid
