/*
 * Chooses which virtual camera drives the real one and moves the real one there, blending on a
 * change. Virtual cameras enter a shared list when enabled and leave it when disabled; each frame
 * the brain picks the best of that list, asks it for its State and applies that, or a mix with the
 * placement held when the switch happened. State is computed afresh at each call from transforms,
 * follow target and extensions, so a blend heads for a moving goal.
 */
#include "platform/render/virtual_camera.h"

#include <algorithm>
#include <cmath>

#include "platform/render/camera.h"
#include "platform/math/mathf.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"

namespace corvid {

namespace {
std::vector<VirtualCameraBase*>& LiveList() {
  static std::vector<VirtualCameraBase*> live;
  return live;
}
// Only ever counts up, so a camera that is disabled and enabled again gets a higher number and
// wins ties in priority.
uint64_t g_activations = 0;
}  // namespace

float CameraBlendDefinition::Evaluate(float t) const {
  // The curves expect 0..1. At t = 0.25, EaseIn gives 0.0625, EaseOut 0.4375 and EaseInOut
  // 0.15625.
  t = Mathf::Clamp01(t);
  switch (m_Style) {
    case BlendStyle::Cut: return 1;
    case BlendStyle::Linear: return t;
    case BlendStyle::EaseIn: return t * t;
    case BlendStyle::EaseOut: return 1 - (1 - t) * (1 - t);
    case BlendStyle::HardIn: return t * t * t;
    case BlendStyle::HardOut: return 1 - (1 - t) * (1 - t) * (1 - t);
    case BlendStyle::EaseInOut:
    case BlendStyle::Custom:
    default: return t * t * (3 - 2 * t);
  }
}

CameraState CameraState::Lerp(const CameraState& a, const CameraState& b, float t) {
  CameraState s;
  s.position = a.position + (b.position - a.position) * t;
  s.rotation = Quaternion::Slerp(a.rotation, b.rotation, t);
  s.fieldOfView = a.fieldOfView + (b.fieldOfView - a.fieldOfView) * t;
  s.orthographicSize = a.orthographicSize + (b.orthographicSize - a.orthographicSize) * t;
  return s;
}

const std::vector<VirtualCameraBase*>& VirtualCameraBase::Live() { return LiveList(); }

void VirtualCameraBase::OnEnable() {
  activation_ = ++g_activations;
  LiveList().push_back(this);
}
void VirtualCameraBase::OnDisable() { std::erase(LiveList(), this); }

CameraState VirtualCamera::State() const {
  CameraState s;
  const Transform* t = GetTransform();
  s.position = t->Position();
  s.rotation = t->Rotation();
  if (Transform* f = follow.Get()) {
    const TargetGroup* group = f->GetSceneObject()->GetComponent<TargetGroup>();
    // A follow target replaces the position only; the rotation stays that of the camera's own
    // transform. followOffset is added along world axes, not turned with the target.
    s.position = (group ? group->Center() : f->Position()) + followOffset;
  }
  if (const CameraOffset* offset = GetComponent<CameraOffset>()) s.position = s.position + offset->m_Offset;
  // The shake is turned by the camera's rotation, so its x and y move the picture sideways and up
  // whichever way the camera faces.
  if (const NoisePerlin* noise = GetComponent<NoisePerlin>()) s.position = s.position + s.rotation * noise->Offset(Time::GameTime());
  s.fieldOfView = fieldOfView;
  s.orthographicSize = orthographicSize;
  return s;
}

Vector3 NoisePerlin::Offset(double t) const {
  if (!m_NoiseProfile) return Vector3::zero;
  const NoiseSettings& p = *m_NoiseProfile;
  // Half the sum of two sines stays within -1..1, so the shift never exceeds amplitude times gain.
  // Each axis has its own phase, which keeps the axes from moving in step.
  auto axis = [&](float amplitude, float frequency, double phase) {
    const double w = 2 * 3.14159265358979 * double(frequency * m_FrequencyGain);
    // Two incommensurate waves, so the shake does not look periodic.
    return float(amplitude * m_AmplitudeGain * 0.5 * (std::sin(w * t + phase) + std::sin(w * 1.618 * t + 2 * phase)));
  };
  return {axis(p.amplitude.x, p.frequency.x, 0.3), axis(p.amplitude.y, p.frequency.y, 1.7),
          axis(p.amplitude.z, p.frequency.z, 2.9)};
}

void TargetGroup::AddMember(Transform* t, float weight, float radius) {
  // Adding a member again keeps its first weight and radius.
  if (!t || FindMember(t) >= 0) return;
  m_Targets.push_back({t, weight, radius});
}

void TargetGroup::RemoveMember(Transform* t) {
  const int i = FindMember(t);
  if (i >= 0) m_Targets.erase(m_Targets.begin() + i);
}

int TargetGroup::FindMember(const Transform* t) const {
  for (size_t i = 0; i < m_Targets.size(); ++i)
    if (t && m_Targets[i].target.Get() == t) return int(i);
  return -1;
}

bool TargetGroup::IsEmpty() const {
  return std::none_of(m_Targets.begin(), m_Targets.end(), [](const Target& m) { return m.target && m.weight > 0; });
}

// Members that are gone or weigh nothing are skipped. Weights 1 and 3 at x = 0 and x = 4 give 12 /
// 4 = 3.
Vector3 TargetGroup::Center() const {
  Vector3 sum;
  float weights = 0;
  for (const Target& m : m_Targets) {
    if (!m.target || m.weight <= 0) continue;
    sum = sum + m.target->Position() * m.weight;
    weights += m.weight;
  }
  // The test also avoids dividing by zero when no member counts.
  return weights > 0 ? sum * (1 / weights) : GetTransform()->Position();
}

VirtualCameraBase* CameraBrain::ActiveVirtualCamera() const {
  VirtualCameraBase* best = nullptr;
  for (VirtualCameraBase* c : LiveList()) {
    if (!best || c->m_Priority > best->m_Priority ||
        (c->m_Priority == best->m_Priority && c->ActivationSequence() > best->ActivationSequence()))
      best = c;
  }
  return best;
}

void CameraBrain::Apply(const CameraState& s) {
  Transform* t = GetTransform();
  t->SetPosition(s.position);
  t->SetRotation(s.rotation);
  if (Camera* cam = GetComponent<Camera>()) {
    cam->fieldOfView = s.fieldOfView;
    cam->orthographicSize = s.orthographicSize;
  }
}

void CameraBrain::ManualUpdate(float dt) {
  VirtualCameraBase* active = ActiveVirtualCamera();
  // With no live virtual camera the real one stays where it is.
  if (!active) return;
  if (active != current_.Get()) {
    // The blend starts from wherever the camera is now (mid-blend included).
    const Transform* t = GetTransform();
    from_.position = t->Position();
    from_.rotation = t->Rotation();
    if (const Camera* cam = GetComponent<Camera>()) {
      from_.fieldOfView = cam->fieldOfView;
      from_.orthographicSize = cam->orthographicSize;
    }
    // Must be read before current_ is assigned on the next line, or the first camera would blend
    // too.
    from_set_ = current_.Assigned();  // the first camera is taken at once
    current_ = active;
    // A copy, so changing m_DefaultBlend does not disturb a blend already running.
    blend_ = m_DefaultBlend;
    blend_elapsed_ = 0;
  } else {
    blend_elapsed_ += dt;
  }
  const CameraState target = active->State();
  if (IsBlending()) {
    // On the switching frame the elapsed time is 0 and the camera holds its place. Later, 0.5 s of
    // a 2 s EaseInOut blend is t = 0.25, which is 0.15625 of the way. IsBlending is false for a
    // zero m_Time once elapsed time is 0 or more, so the division is not reached then.
    Apply(CameraState::Lerp(from_, target, blend_.Evaluate(blend_elapsed_ / blend_.m_Time)));
  } else {
    Apply(target);
  }
}

void CameraBrain::LateUpdate() { ManualUpdate(float(Time::DeltaTime())); }

}  // namespace corvid
