/*
 * Keeps a camera over a chosen object and draws it into a pooled texture. Awake takes the texture,
 * Update moves the camera, LateUpdate renders, and OnDestroy gives the texture back.
 */
#include "world/preview_camera_ctrl.h"

#include "platform/core/scene_object.h"

namespace corvid {

Handle<PreviewCameraCtrl> PreviewCameraCtrl::instance_;

void PreviewCameraCtrl::Awake() {
  instance_ = this;
  if (!MainCamera) MainCamera = GetSceneObject()->GetComponentInChildren<Camera>(true);
  m_Rt = RenderTexture::GetTemporary(512, 512, 16);
  if (Camera* cam = MainCamera.Get()) cam->targetTexture = m_Rt;
}

void PreviewCameraCtrl::Update() {
  SceneObject* target = m_Target.Get();
  Camera* cam = MainCamera.Get();
  if (!target || !cam) return;
  const Vector3 to = target->GetTransform()->Position();
  Transform* t = cam->GetTransform();
  t->SetPosition(Vector3(to.x, to.y, t->Position().z));
}

void PreviewCameraCtrl::LateUpdate() {
  if (Camera* cam = MainCamera.Get(); cam && cam->IsActiveAndEnabled()) cam->Render();
}

void PreviewCameraCtrl::OnDestroy() {
  RenderTexture* rt = m_Rt.Get();
  // The camera may have been given another texture since Awake; that one is left in place.
  if (Camera* cam = MainCamera.Get(); cam && rt && cam->targetTexture.Get() == rt) cam->targetTexture = nullptr;
  RenderTexture::ReleaseTemporary(rt);
  m_Rt.Reset();
  // A later instance may have taken over the slot and must keep it.
  if (instance_.Get() == this) instance_.Reset();
}

}  // namespace corvid
