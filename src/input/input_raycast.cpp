/*
 * Answers the gesture code's questions about the scene with a UI hit test and a physics ray cast
 * through one stored camera.
 */
#include "input/input_raycast.h"

#include <limits>

#include "platform/render/camera.h"
#include "platform/physics/physics.h"
#include "platform/ui/ui_raycast.h"

namespace corvid::InputRaycast {

namespace {
Handle<Camera> g_camera;
}  // namespace

void TakeMainCamera() { g_camera = Camera::main(); }
void ReleaseMainCamera() { g_camera = nullptr; }
bool HitsUI(Vector2 screen) { return UIRaycaster::Hits(screen); }

SceneObject* PickObject(Vector2 screen, int mask) {
  const Camera* camera = g_camera.Get();
  // Before TakeMainCamera or after ReleaseMainCamera the pick gives null, the same result as a ray
  // that hits nothing.
  if (!camera) return nullptr;
  const Ray ray = camera->ScreenPointToRay(Vector3(screen.x, screen.y, 0));
  RaycastHit hit;
  if (!Physics::Raycast(ray, hit, std::numeric_limits<float>::max(), mask) || !hit.collider) return nullptr;
  return hit.collider->GetSceneObject();
}

}  // namespace corvid::InputRaycast
