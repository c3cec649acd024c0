#pragma once
// PreviewCameraCtrl: an off-screen camera that follows one object in x and y
// and renders into a 512 x 512 render texture (16-bit depth, RGBA) taken from
// the temporary pool when created and given back when destroyed. It renders
// after every object moved (LateUpdate). The last one created is Instance.
#include "platform/render/camera.h"
#include "platform/core/component.h"
#include "platform/core/object.h"
#include "platform/render/texture2d.h"

namespace corvid {

class PreviewCameraCtrl : public Component {
 public:
  static PreviewCameraCtrl* Instance() { return instance_.Get(); }

  Handle<Camera> MainCamera;

  void SetTarget(SceneObject* target) { m_Target = target; }
  // None once the texture is destroyed (a script may destroy it).
  RenderTexture* GetPreviewRT() const { return m_Rt.Get(); }

 protected:
  void Awake() override;
  void Update() override;
  void LateUpdate() override;
  void OnDestroy() override;

 private:
  static Handle<PreviewCameraCtrl> instance_;
  Handle<RenderTexture> m_Rt;
  Handle<SceneObject> m_Target;
};

}  // namespace corvid
