#pragma once
// The virtual-camera system: virtual cameras are placements a real camera
// can take; a CameraBrain on the real camera shows the live one with the
// highest priority (ties: the one that became live last) and blends to a new
// one over its default blend (a style and seconds). Extensions of a virtual
// camera: a CameraOffset that shifts it, a NoisePerlin that shakes it by a
// NoiseSettings profile scaled by amplitude and frequency gains. A
// TargetGroup holds members (transform, weight, radius); a virtual camera
// whose `follow` object carries one follows the group's centre.
//
// The brain places its camera in LateUpdate, after every object moved. Main
// thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/component.h"
#include "platform/math/quaternion.h"
#include "platform/math/vector3.h"
#include "platform/core/object.h"

namespace corvid {

class Camera;
class Transform;

enum class BlendStyle { Cut = 0, EaseInOut = 1, EaseIn = 2, EaseOut = 3, HardIn = 4, HardOut = 5, Linear = 6, Custom = 7 };

struct CameraBlendDefinition {
  BlendStyle m_Style = BlendStyle::EaseInOut;
  float m_Time = 2;
  // The blend's progress (0..1) after the fraction t of its time; Custom eases in and out.
  float Evaluate(float t) const;
  bool operator==(const CameraBlendDefinition&) const = default;
};

// Where a camera is and how it sees.
struct CameraState {
  Vector3 position;
  Quaternion rotation = Quaternion::identity;
  float fieldOfView = 60;
  float orthographicSize = 5;
  static CameraState Lerp(const CameraState& a, const CameraState& b, float t);
};

class VirtualCameraBase : public Component {
 public:
  int m_Priority = 10;
  // Where this camera would put the real one now.
  virtual CameraState State() const = 0;
  // Order in which cameras became live (for ties in priority).
  uint64_t ActivationSequence() const { return activation_; }

  // Every live virtual camera.
  static const std::vector<VirtualCameraBase*>& Live();

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  uint64_t activation_ = 0;
};

// The plain virtual camera: its own transform, or its follow target's
// position plus followOffset, then its extensions.
class VirtualCamera : public VirtualCameraBase {
 public:
  Handle<Transform> follow;
  Vector3 followOffset{0, 0, -10};
  float fieldOfView = 60;
  float orthographicSize = 5;
  CameraState State() const override;
};

class CameraOffset : public Component {
 public:
  Vector3 m_Offset;
};

// A shake profile: per axis an amplitude and a frequency (Hz).
struct NoiseSettings {
  Vector3 amplitude{0.1f, 0.1f, 0};
  Vector3 frequency{1, 1, 0};
};

class NoisePerlin : public Component {
 public:
  std::shared_ptr<NoiseSettings> m_NoiseProfile;
  float m_AmplitudeGain = 1;
  float m_FrequencyGain = 1;
  // The shift at time `t` seconds (zero without a profile).
  Vector3 Offset(double t) const;
};

class TargetGroup : public Component {
 public:
  struct Target {
    Handle<Transform> target;
    float weight = 1;
    float radius = 1;
  };
  std::vector<Target> m_Targets;

  void AddMember(Transform* t, float weight, float radius);
  void RemoveMember(Transform* t);
  int FindMember(const Transform* t) const;  // -1 when not a member
  bool IsEmpty() const;
  // The weighted centre of the live members; the group's own position when empty.
  Vector3 Center() const;
};

class CameraBrain : public Component {
 public:
  CameraBlendDefinition m_DefaultBlend;

  // The live virtual camera of highest priority, none when there is none.
  VirtualCameraBase* ActiveVirtualCamera() const;
  bool IsBlending() const { return blend_elapsed_ < blend_.m_Time && blend_.m_Style != BlendStyle::Cut && from_set_; }

  // Places the camera now (LateUpdate calls it with the frame's time).
  void ManualUpdate(float dt);

 protected:
  void LateUpdate() override;

 private:
  void Apply(const CameraState& s);
  Handle<VirtualCameraBase> current_;
  CameraState from_;
  bool from_set_ = false;
  CameraBlendDefinition blend_;
  float blend_elapsed_ = 0;
};

}  // namespace corvid
