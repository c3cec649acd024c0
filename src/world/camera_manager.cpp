/*
 * Keeps one static registry of the scene's cameras and switches between virtual cameras by name.
 * Init finds the main camera, takes the brain from it and registers the virtual cameras found
 * under its parent; lookups, switching and noise then work from that registry. Entries are
 * handles, so a destroyed camera reads as null while its name stays in the map until it is
 * replaced or removed.
 */
#include "world/camera_manager.h"

#include "platform/render/camera.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"

namespace corvid::Engine {

Handle<Camera> CameraManager::m_MainCamera;
Handle<Camera> CameraManager::m_UICamera;
Handle<VirtualCameraBase> CameraManager::m_DefaultVirtualCamera;
Handle<CameraBrain> CameraManager::m_CameraBrain;
std::map<std::string, Handle<VirtualCameraBase>> CameraManager::m_VirtualCameraDict;

void CameraManager::Init() {
  Camera* main = Camera::main();
  m_MainCamera = main;
  if (!main) {
    Log::Warning("CameraManager: the scene has no main camera");
    return;
  }
  m_CameraBrain = main->GetComponent<CameraBrain>();
  SceneObject* rig = main->GetSceneObject()->Parent();
  // A main camera without a parent is still usable, but no UI camera is found and no virtual
  // camera registered.
  if (!rig) return;
  if (Transform* ui = rig->GetTransform()->Find("Camera2D")) m_UICamera = ui->GetSceneObject()->GetComponent<Camera>();
  // Cameras are keyed by object name; if two live ones share a name, the first keeps it and the
  // second is logged.
  for (VirtualCameraBase* cam : rig->GetComponentsInChildren<VirtualCameraBase>(true))
    RegisterVirtualCamera(cam->Name(), cam);
}

void CameraManager::Shutdown() {
  m_MainCamera.Reset();
  m_UICamera.Reset();
  m_CameraBrain.Reset();
  m_DefaultVirtualCamera.Reset();
  m_VirtualCameraDict.clear();
}

Camera* CameraManager::MainCamera() { return m_MainCamera.Get(); }
Camera* CameraManager::UICamera() { return m_UICamera.Get(); }
CameraBrain* CameraManager::Brain() { return m_CameraBrain.Get(); }

VirtualCameraBase* CameraManager::DefaultVirtualCamera() {
  // Looked up on first use and again once the cached camera is destroyed, so one registered late
  // is still found.
  if (!m_DefaultVirtualCamera) m_DefaultVirtualCamera = GetVirtualCamera("Default");
  return m_DefaultVirtualCamera.Get();
}

VirtualCameraBase* CameraManager::ActiveVirtualCamera() {
  CameraBrain* brain = m_CameraBrain.Get();
  return brain ? brain->ActiveVirtualCamera() : nullptr;
}

void CameraManager::RegisterVirtualCamera(const std::string& name, VirtualCameraBase* camera) {
  auto it = m_VirtualCameraDict.find(name);
  // A registered camera that has been destroyed no longer holds its name.
  if (it != m_VirtualCameraDict.end() && it->second) {
    Log::Error("虚拟相机(" + name + ")已存在");
    return;
  }
  m_VirtualCameraDict[name] = camera;
}

void CameraManager::UnRegisterVirtualCamera(const std::string& name) {
  if (m_VirtualCameraDict.erase(name) == 0) Log::Error("虚拟相机(" + name + ")不存在");
}

VirtualCameraBase* CameraManager::GetVirtualCamera(const std::string& name) {
  auto it = m_VirtualCameraDict.find(name);
  return it == m_VirtualCameraDict.end() ? nullptr : it->second.Get();
}

void CameraManager::SwitchToCamera(const std::string& name, int blendStyle, float blendTime) {
  VirtualCameraBase* target = GetVirtualCamera(name);
  if (!target) {
    Log::Error("无法找到相机(" + name + ")");
    return;
  }
  VirtualCameraBase* active = ActiveVirtualCamera();
  if (active == target) return;
  // The blend is set before the priorities change, so it is in place when the brain reacts to
  // them. Asking for the camera that is already active returns earlier and leaves the blend
  // untouched.
  if (CameraBrain* brain = m_CameraBrain.Get()) {
    brain->m_DefaultBlend.m_Style = static_cast<BlendStyle>(blendStyle);
    brain->m_DefaultBlend.m_Time = blendTime;
  }
  if (active) active->m_Priority = DEFAULT_CAM_PRIORITY;
  target->m_Priority = ACTIVE_CAM_PRIORITY;
}

void CameraManager::SetCameraNoise(const std::string& name, bool enable, int noiseType, float amplitude,
                                   float frequency) {
  // dynamic_cast passes null through, so an unknown name, another camera type and a camera without
  // noise all end in the same silent return.
  auto* cam = dynamic_cast<VirtualCamera*>(GetVirtualCamera(name));
  NoisePerlin* noise = cam ? cam->GetComponent<NoisePerlin>() : nullptr;
  if (!noise) return;
  if (enable) {
    noise->m_AmplitudeGain = amplitude;
    noise->m_FrequencyGain = frequency;
  } else {
    noise->m_NoiseProfile.reset();
  }
}

const std::map<std::string, Handle<VirtualCameraBase>>& CameraManager::Registry() { return m_VirtualCameraDict; }

}  // namespace corvid::Engine
