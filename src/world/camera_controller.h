#pragma once
// CameraController: the combat camera. Roles listed with AddTarget join the
// target group while they are within cameraTargetRange of mainTarget
// (distance of local positions) and leave it when they move out; the
// refresh runs every frame. Writing targetOffset moves the virtual camera's
// offset extension toward it by clamp01(frame time * 6) of the remaining way
// each frame, snapping once the squared distance is at most 0.001. The last
// one created is Instance. Main thread only.
#include <vector>

#include "platform/core/component.h"
#include "platform/math/vector3.h"
#include "platform/core/object.h"
#include "platform/render/virtual_camera.h"
#include "world/combat_role.h"

namespace corvid {

class CameraController : public Component {
 public:
  static CameraController* Instance() { return instance_.Get(); }
  static void SetInstance(CameraController* c) { instance_ = c; }

  std::vector<Handle<CombatRole>> cameraTargets;
  std::vector<Handle<CombatRole>> usingTargets;
  Handle<TargetGroup> targetGroup;
  Handle<CameraOffset> cameraOffset;
  Vector3 cameraOffsetValue;
  bool neddUpdateOffset = false;
  Handle<VirtualCamera> virtualCamera;
  Handle<VirtualCamera> freeCamera;
  Handle<CombatRole> mainTarget;
  float cameraTargetRange = 3;

  // True when appended (false when already listed).
  bool AddTarget(CombatRole* role, bool forceRefresh);
  // True when it was listed.
  bool RemoveTarget(CombatRole* role);
  void Clear();
  bool inCameraTargetRange(const CombatRole* role) const;
  void SetTargetRadius(float radius);
  void SetTargetOffset(Vector3 offset);

  // The frame's work: framing, then the offset's movement.
  void Refresh();
  void StepOffset(float dt);

 protected:
  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  static Handle<CameraController> instance_;
};

}  // namespace corvid
