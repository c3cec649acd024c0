/*
 * Turns objects through their transforms, by copying the camera's rotation or by adding to an
 * angle, and clears single tiles.
 */
#include "world/look_at_main_camera.h"

#include "platform/core/scene_object.h"
#include "platform/core/time.h"

namespace corvid {

void LookAtMainCamera::OnEnable() {
  Camera* main = Camera::main();
  if (!main) {
    SetEnabled(false);
    return;
  }
  m_TransCache = GetTransform();
  m_Camera = main->GetTransform();
}

void LookAtMainCamera::Update() {
  Transform* self = m_TransCache.Get();
  Transform* cam = m_Camera.Get();
  if (self && cam) self->SetRotation(cam->Rotation());
}

// Starts from the placed orientation; afterwards `angle` is the master copy and overwrites
// rotations set elsewhere.
void Rotate::Start() { angle = GetTransform()->EulerAngles(); }

void Rotate::Update() {
  angle = angle + rotateSpeed * float(Time::DeltaTime());
  GetTransform()->SetEulerAngles(angle);
}

void ExploreForge::ClearForge(Vector3Int pos) {
  if (Tilemap* map = tilemap.Get()) map->SetTile(pos, nullptr);
}

}  // namespace corvid
