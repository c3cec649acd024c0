#include "world/world_module.h"

#include "boot/service_hooks.h"
#include "platform/component_registry.h"
#include "platform/lua/lua_bind.h"
#include "platform/lua/lua_registrar.h"
#include "world/camera_controller.h"
#include "world/camera_manager.h"
#include "world/combat_role.h"
#include "world/look_at_main_camera.h"
#include "world/preview_camera_ctrl.h"

namespace corvid {

namespace {

void RegisterComponents() {
  auto& registry = ComponentRegistry::Instance();
  // Engine-layer kinds that world scenes are made of.
  registry.Register<Camera>("Camera")
      .Field("orthographic", &Camera::orthographic)
      .Field("orthographicSize", &Camera::orthographicSize)
      .Field("fieldOfView", &Camera::fieldOfView)
      .Field("nearClipPlane", &Camera::nearClipPlane)
      .Field("farClipPlane", &Camera::farClipPlane)
      .Field("depth", &Camera::depth)
      .Field("cullingMask", &Camera::cullingMask)
      .Field("backgroundColor", &Camera::backgroundColor);
  registry.Register<Grid>("Grid").Field("cellSize", &Grid::cellSize);
  registry.Register<Tilemap>("Tilemap").Field("color", &Tilemap::color).Field("sortingOrder", &Tilemap::sortingOrder);
  registry.Register<CameraBrain>("CameraBrain");
  registry.Register<VirtualCamera>("VirtualCamera")
      .Custom("m_Priority", [](VirtualCamera& c, JsonView v, FieldContext& ctx) { detail::ReadField(c.m_Priority, v, ctx); })
      .Field("follow", &VirtualCamera::follow)
      .Field("followOffset", &VirtualCamera::followOffset)
      .Field("fieldOfView", &VirtualCamera::fieldOfView)
      .Field("orthographicSize", &VirtualCamera::orthographicSize);
  registry.Register<CameraOffset>("CameraOffset").Field("m_Offset", &CameraOffset::m_Offset);
  registry.Register<NoisePerlin>("NoisePerlin")
      .Field("m_AmplitudeGain", &NoisePerlin::m_AmplitudeGain)
      .Field("m_FrequencyGain", &NoisePerlin::m_FrequencyGain)
      .Custom("m_NoiseProfile", [](NoisePerlin& n, JsonView v, FieldContext& ctx) {
        if (v.IsNull()) return n.m_NoiseProfile.reset();
        auto p = std::make_shared<NoiseSettings>();
        if (!v.IsObject()) ctx.Fail("expected {\"amplitude\": [x, y, z], \"frequency\": [x, y, z]}");
        if (JsonView a = v.Find("amplitude")) detail::ReadField(p->amplitude, a, ctx);
        if (JsonView f = v.Find("frequency")) detail::ReadField(p->frequency, f, ctx);
        n.m_NoiseProfile = std::move(p);
      });
  registry.Register<TargetGroup>("TargetGroup");

  registry.Register<CameraController>("CameraController")
      .Field("targetGroup", &CameraController::targetGroup)
      .Field("virtualCamera", &CameraController::virtualCamera)
      .Field("freeCamera", &CameraController::freeCamera)
      .Field("mainTarget", &CameraController::mainTarget)
      .Field("cameraTargetRange", &CameraController::cameraTargetRange);
  registry.Register<CombatRole>("CombatRole")
      .Field("cameraRadius", &CombatRole::cameraRadius)
      .Field("hp", &CombatRole::hp)
      .Field("mp", &CombatRole::mp)
      .Field("hpMax", &CombatRole::hpMax)
      .Field("mpMax", &CombatRole::mpMax)
      .Field("hpView", &CombatRole::hpView)
      .Field("mpView", &CombatRole::mpView)
      .Field("lerpSpeed", &CombatRole::lerpSpeed);
  registry.Register<PreviewCameraCtrl>("PreviewCameraCtrl").Field("MainCamera", &PreviewCameraCtrl::MainCamera);
  registry.Register<LookAtMainCamera>("LookAtMainCamera");
  registry.Register<Rotate>("Rotate").Field("rotateSpeed", &Rotate::rotateSpeed);
  registry.Register<ExploreForge>("ExploreForge").Field("tilemap", &ExploreForge::tilemap);
}

CameraController* ControllerInstance() { return CameraController::Instance(); }
void SetControllerInstance(CameraController* c) { CameraController::SetInstance(c); }
PreviewCameraCtrl* PreviewInstance() { return PreviewCameraCtrl::Instance(); }
void SetTargetOffset(CameraController& c, Vector3 v) { c.SetTargetOffset(v); }
Vector3 GetTargetOffset(const CameraController& c) { return c.cameraOffsetValue; }
Vector3Int NewVector3Int(int x, int y, int z) { return Vector3Int(x, y, z); }

}  // namespace

void RegisterWorldLua(LuaBinder& b) {
  using Engine::CameraManager;
  b.Class<Vector3Int>("Vector3Int")
      .Constructor<int, int, int>()
      .Field<&Vector3Int::x>("x")
      .Field<&Vector3Int::y>("y")
      .Field<&Vector3Int::z>("z");
  b.Class<Camera>("Camera").Base<Component>();
  b.Class<VirtualCameraBase>("VirtualCameraBase").Base<Component>().Field<&VirtualCameraBase::m_Priority>("m_Priority");
  b.Class<VirtualCamera>("VirtualCamera").Base<VirtualCameraBase>();
  b.Class<CameraManager>("Engine.CameraManager")
      .Function<&CameraManager::Init>("Init")
      .Function<&CameraManager::Shutdown>("Shutdown")
      .StaticProperty<&CameraManager::MainCamera>("MainCamera")
      .StaticProperty<&CameraManager::UICamera>("UICamera")
      .StaticProperty<&CameraManager::DefaultVirtualCamera>("DefaultVirtualCamera")
      .StaticProperty<&CameraManager::ActiveVirtualCamera>("ActiveVirtualCamera")
      .Function<&CameraManager::RegisterVirtualCamera>("RegisterVirtualCamera", "name, camera")
      .Function<&CameraManager::UnRegisterVirtualCamera>("UnRegisterVirtualCamera", "name")
      .Function<&CameraManager::GetVirtualCamera>("GetVirtualCamera", "name")
      .Function<&CameraManager::SwitchToCamera>("SwitchToCamera", "name, blendStyle, blendTime")
      .Function<&CameraManager::SetCameraNoise>("SetCameraNoise", "name, enable, noiseType, amplitude, frequency");
  b.Class<CombatRole>("CombatRole")
      .Base<Component>()
      .Field<&CombatRole::cameraRadius>("cameraRadius")
      .Field<&CombatRole::hp>("hp")
      .Field<&CombatRole::mp>("mp")
      .Field<&CombatRole::hpMax>("hpMax")
      .Field<&CombatRole::mpMax>("mpMax")
      .Field<&CombatRole::hpView>("hpView")
      .Field<&CombatRole::mpView>("mpView")
      .Field<&CombatRole::lerpSpeed>("lerpSpeed")
      .Property<&CombatRole::GetName, &CombatRole::SetName>("Name");
  b.Class<CameraController>("CameraController")
      .Base<Component>()
      .StaticProperty<&ControllerInstance, &SetControllerInstance>("Instance")
      .Field<&CameraController::virtualCamera>("virtualCamera")
      .Field<&CameraController::freeCamera>("freeCamera")
      .Field<&CameraController::mainTarget>("mainTarget")
      .Field<&CameraController::cameraTargetRange>("cameraTargetRange")
      .Field<&CameraController::cameraTargets>("cameraTargets")
      .Field<&CameraController::usingTargets>("usingTargets")
      .Property<&GetTargetOffset, &SetTargetOffset>("targetOffset")
      .Method<&CameraController::AddTarget>("AddTarget", "role, forceRefresh")
      .Method<&CameraController::RemoveTarget>("RemoveTarget", "role")
      .Method<&CameraController::Clear>("Clear")
      .Method<&CameraController::inCameraTargetRange>("inCameraTargetRange", "role")
      .Method<&CameraController::SetTargetRadius>("SetTargetRadius", "radius");
  b.Class<PreviewCameraCtrl>("PreviewCameraCtrl")
      .Base<Component>()
      .StaticProperty<&PreviewInstance>("Instance")
      .Field<&PreviewCameraCtrl::MainCamera>("MainCamera")
      .Method<&PreviewCameraCtrl::SetTarget>("SetTarget", "target")
      .Method<&PreviewCameraCtrl::GetPreviewRT>("GetPreviewRT");
  b.Class<ExploreForge>("ExploreForge").Base<Component>().Method<&ExploreForge::ClearForge>("ClearForge", "pos");
  (void)&NewVector3Int;
}

void InstallWorldModule() {
  ServiceHooks& hooks = Services();
  hooks.camera_init = &Engine::CameraManager::Init;
  hooks.camera_shutdown = &Engine::CameraManager::Shutdown;
  RegisterComponents();
  AddLuaRegistrar("world", &RegisterWorldLua);
}

}  // namespace corvid
