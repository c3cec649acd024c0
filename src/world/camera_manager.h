#pragma once
// Engine.CameraManager: the scene's cameras by name. Init (the boot routine,
// after the boot template exists) takes the main camera, its rig (the main
// camera's parent), the UI camera of the rig's child "Camera2D", the brain on
// the main camera, and registers every virtual camera under the rig, inactive
// ones too, by object name. Scripts register more, switch between them with a
// blend, and switch noise on and off. Shutdown forgets everything. Main thread
// only.
#include <map>
#include <string>

#include "platform/core/object.h"
#include "platform/render/virtual_camera.h"

namespace corvid {

class Camera;

namespace Engine {

class CameraManager {
 public:
  static constexpr int DEFAULT_CAM_PRIORITY = 10;
  static constexpr int ACTIVE_CAM_PRIORITY = 100;

  static void Init();
  static void Shutdown();

  static Camera* MainCamera();
  static Camera* UICamera();
  // The camera registered as "Default", cached until its object is destroyed; none without one.
  static VirtualCameraBase* DefaultVirtualCamera();
  // The brain's active camera; none when it has none or there is no brain.
  static VirtualCameraBase* ActiveVirtualCamera();
  static CameraBrain* Brain();

  // A name already taken logs "虚拟相机(<name>)已存在" and keeps the first camera.
  static void RegisterVirtualCamera(const std::string& name, VirtualCameraBase* camera);
  // An unknown name logs "虚拟相机(<name>)不存在".
  static void UnRegisterVirtualCamera(const std::string& name);
  static VirtualCameraBase* GetVirtualCamera(const std::string& name);
  // An unknown name logs "无法找到相机(<name>)"; the active camera itself changes nothing.
  static void SwitchToCamera(const std::string& name, int blendStyle, float blendTime);
  // `noiseType` is accepted and not used. Disabling drops the noise profile.
  static void SetCameraNoise(const std::string& name, bool enable, int noiseType, float amplitude, float frequency);

  static const std::map<std::string, Handle<VirtualCameraBase>>& Registry();

 private:
  static Handle<Camera> m_MainCamera;
  static Handle<Camera> m_UICamera;
  static Handle<VirtualCameraBase> m_DefaultVirtualCamera;
  static Handle<CameraBrain> m_CameraBrain;
  static std::map<std::string, Handle<VirtualCameraBase>> m_VirtualCameraDict;
};

}  // namespace Engine
}  // namespace corvid
