/*
 * Keeps the target group filled with the listed roles that are near the main one, and eases the
 * camera offset toward a requested value. cameraTargets holds the candidates, while usingTargets
 * holds those that Refresh has put into the group. Each frame first settles membership and then
 * moves the offset. Without a main target Refresh does nothing, so membership stays as it is.
 */
#include "world/camera_controller.h"

#include <algorithm>

#include "platform/math/mathf.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"

namespace corvid {

Handle<CameraController> CameraController::instance_;

void CameraController::Awake() {
  instance_ = this;
  if (VirtualCamera* cam = virtualCamera.Get()) cameraOffset = cam->GetComponent<CameraOffset>();
  if (CombatRole* main = mainTarget.Get()) AddTarget(main, true);
}

void CameraController::OnDestroy() {
  // Only the current instance clears the handle: if A was replaced by B, destroying A leaves B in
  // place.
  if (instance_.Get() == this) instance_.Reset();
}

void CameraController::Update() {
  Refresh();
  StepOffset(float(Time::DeltaTime()));
}

bool CameraController::inCameraTargetRange(const CombatRole* role) const {
  const CombatRole* main = mainTarget.Get();
  if (!main) return true;
  if (!role) return false;
  const Vector3 d = main->GetTransform()->LocalPosition() - role->GetTransform()->LocalPosition();
  return d.magnitude() <= cameraTargetRange;
}

bool CameraController::AddTarget(CombatRole* role, bool forceRefresh) {
  if (!role) return false;
  bool added = false;
  if (std::find(cameraTargets.begin(), cameraTargets.end(), Handle<CombatRole>(role)) == cameraTargets.end()) {
    cameraTargets.emplace_back(role);
    added = true;
  }
  if (forceRefresh) Refresh();
  return added;
}

bool CameraController::RemoveTarget(CombatRole* role) {
  if (!role) return false;
  // The role leaves the group and usingTargets even when it is not a listed candidate; the result
  // tells only about cameraTargets.
  std::erase(usingTargets, Handle<CombatRole>(role));
  if (TargetGroup* group = targetGroup.Get()) group->RemoveMember(role->GetTransform());
  auto it = std::find(cameraTargets.begin(), cameraTargets.end(), Handle<CombatRole>(role));
  if (it == cameraTargets.end()) return false;
  cameraTargets.erase(it);
  return true;
}

void CameraController::Clear() {
  if (TargetGroup* group = targetGroup.Get()) group->m_Targets.clear();
  mainTarget.Reset();
  cameraTargets.clear();
  usingTargets.clear();
}

void CameraController::SetTargetRadius(float radius) {
  if (TargetGroup* group = targetGroup.Get())
    for (TargetGroup::Target& m : group->m_Targets) m.radius = radius;
}

void CameraController::SetTargetOffset(Vector3 offset) {
  cameraOffsetValue = offset;
  neddUpdateOffset = true;
}

void CameraController::Refresh() {
  if (!mainTarget) return;
  TargetGroup* group = targetGroup.Get();
  // Destroyed roles leave the lists.
  std::erase_if(cameraTargets, [](const Handle<CombatRole>& r) { return !r; });
  std::erase_if(usingTargets, [](const Handle<CombatRole>& r) { return !r; });
  for (const Handle<CombatRole>& h : cameraTargets) {
    CombatRole* role = h.Get();
    if (!inCameraTargetRange(role)) continue;
    if (group && group->FindMember(role->GetTransform()) >= 0) continue;
    if (group) group->AddMember(role->GetTransform(), 1, role->cameraRadius);
    if (std::find(usingTargets.begin(), usingTargets.end(), h) == usingTargets.end()) usingTargets.push_back(h);
  }
  // Walks backwards so that erasing an entry does not shift those still to be visited. Destroyed
  // roles were purged above, so role is not null here.
  for (size_t i = usingTargets.size(); i-- > 0;) {
    CombatRole* role = usingTargets[i].Get();
    if (inCameraTargetRange(role)) continue;
    if (group) group->RemoveMember(role->GetTransform());
    usingTargets.erase(usingTargets.begin() + long(i));
  }
}

void CameraController::StepOffset(float dt) {
  if (!neddUpdateOffset) return;
  CameraOffset* offset = cameraOffset.Get();
  if (!offset) return;
  const Vector3 d = cameraOffsetValue - offset->m_Offset;
  if (d.sqrMagnitude() > 0.001f) {
    // A frame of 0.02 s gives t = 0.12, so a gap of 10 shrinks to 8.8. Frames of 1/6 s or longer
    // cover the whole way at once.
    const float t = Mathf::Clamp01(std::min(dt * 6.0f, 1.0f));
    offset->m_Offset = offset->m_Offset + d * t;
  } else {
    // Easing by a share of the rest would keep creeping closer; the snap ends it and lets the flag
    // be cleared.
    offset->m_Offset = cameraOffsetValue;
    neddUpdateOffset = false;
  }
}

}  // namespace corvid
