#pragma once
// Timeline events of a skill display. Times are seconds from the start of the
// skill; an instant event ends where it starts, a duration event lasts
// `Duration`. Each type has its own rule for moving its start and end.
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>

#include "platform/math/animation_curve.h"
#include "platform/math/color.h"
#include "platform/math/vector2.h"
#include "platform/math/vector3.h"
#include "skill/bullet_cfg.h"
#include "skill/skill_cfg.h"

namespace corvid::Skill {

struct SkillUpdateParam;
class TimeLineNode;

class SkillEventBase : public SkillCfgBase {
 public:
  // Receives a condition record when a SkillSystemSetting is registered.
  SkillEventBase();

  std::string_view CurationType() const override { return "SkillEventBase"; }
  virtual Color NodeColor() const { return {0, 1, 1, 1}; }
  virtual bool IsDurationEvent() const { return false; }

  NullableString Name;
  // Present only when a system setting was registered at construction.
  std::unique_ptr<SkillNodeConditions> Condition;

  bool Enable() const override { return m_Enable; }
  void SetEnable(bool value) override { m_Enable = value; }
  float Time() const { return m_Time; }
  virtual void SetTime(float value) { m_Time = value; }
  virtual float EndTime() const { return m_Time; }
  virtual void SetEndTime(float value) { SetTime(value); }

  // Name and Time (through the target's setters); subclasses add their fields.
  SkillCfgBase& Copy(SkillCfgBase& newData) const override;
  std::unique_ptr<SkillEventBase> CloneEvent() const;

  // What the event does in one step of the display that plays it (all per-play
  // state lives in param.refData; the record is never changed by playing).
  // The base does nothing.
  virtual void OnUpdate(SkillUpdateParam& param) {}

  // A timeline node bound to the event, typed with the event's concrete type
  // (none for no event). The typed variant is in skill/skill_event_node.h.
  static std::unique_ptr<TimeLineNode> CreateBindTimeLineNode(SkillEventBase* eventData);
  template <class T>
  static std::unique_ptr<TimeLineNode> CreateBindTimeLineNode(std::type_identity_t<T>* eventData);

  // Editor drawing hooks; the base does nothing.
  virtual void OnGameViewUpdate(SkillDisplay* display, bool isPlaying, bool isPause, bool isPauseLast,
                                int curSelectID) {}
  virtual void OnGizmoUpdate(SkillDisplay* display, bool isPlaying, bool isPause, bool isPauseLast,
                             int curSelectID) {}

  void ReadKeys(JsonFields& f) override;

 protected:
  // The registry lists the stored time and flag, which the JSON form writes.
  friend void Reflect(RecordBuilder<SkillEventBase>& b);
  float m_Time = 0.0f;
  bool m_Enable = true;
};

class SkillDurationEventBase : public SkillEventBase {
 public:
  std::string_view CurationType() const override { return "SkillDurationEventBase"; }
  bool IsDurationEvent() const override { return true; }

  float Duration = 0.0f;

  float EndTime() const override { return m_Time + Duration; }
  // Moves the start and keeps the end: Time >= 0, Duration >= 0.
  void SetTime(float value) override;
  // Moves the end and keeps the start (unless the end goes before it).
  void SetEndTime(float value) override;

  SkillCfgBase& Copy(SkillCfgBase& newData) const override;
  void ReadKeys(JsonFields& f) override;

 protected:
  // The duration-event setters, for subclasses that wrap them.
  void SetTimeKeepingEnd(float value) { SkillDurationEventBase::SetTime(value); }
  void SetEndTimeKeepingStart(float value) { SkillDurationEventBase::SetEndTime(value); }
  // Events of the move and stiffness types may not be dragged across another
  // event of the same type in the same display.
  void ClampAgainstSameType(float& s, float& e, bool earlier) const;
};

// Duration events that move as a whole when either end is set.
class SkillMovingEventBase : public SkillDurationEventBase {
 public:
  void SetTime(float value) override;
  void SetEndTime(float value) override;
};

// Duration events that clamp against events of their own type.
class SkillClampedEventBase : public SkillDurationEventBase {
 public:
  void SetTime(float value) override;
  void SetEndTime(float value) override;
};

class CreateBulletEvent : public SkillDurationEventBase {
 public:
  CORVID_SKILL_RECORD(CreateBulletEvent)
  CreateBulletEvent();
  Color NodeColor() const override { return {0, 0.5f, 0.7f, 1}; }

  BulletType _Type = BulletType::FollowTargetBullet;
  // Its concrete type follows _Type; bindBulletEvent is this event.
  std::unique_ptr<BulletCfgBase> BulletCfg;

  // Editor handler after _Type changed: a new configuration of the new type
  // (none for a value other than the two kinds).
  void OnBulletTypeChange(int newValue);

  void OnUpdate(SkillUpdateParam& param) override;
  SkillCfgBase& Copy(SkillCfgBase& newData) const override;
  void ReadKeys(JsonFields& f) override;
};

class PlayFxEvent : public SkillDurationEventBase {
 public:
  enum class FxPositionType : int { Target = 0, Owner = 1 };
  CORVID_SKILL_RECORD(PlayFxEvent)
  Color NodeColor() const override { return {0, 0, 1, 1}; }

  NodeTargetType nodeTargetType = NodeTargetType::FromTargetType;
  NullableString PrefabPath;
  FxTransformType TransformType = FxTransformType::World;
  Vector3 LocalPosition;
  Vector3 LocalEulerAngle;  // degrees
  Vector3 LocalScale{1, 1, 1};
  HeldRef<Actor> PreviewTarget;  // not serialised, not owned

  void OnUpdate(SkillUpdateParam& param) override;
  SkillCfgBase& Copy(SkillCfgBase& newData) const override;
  void ReadKeys(JsonFields& f) override;
};

class StiffEvent : public SkillClampedEventBase {
 public:
  CORVID_SKILL_RECORD(StiffEvent)
  Color NodeColor() const override { return {1, 0.3254f, 0.2902f, 1}; }
};

class PlayAnimationEvent : public SkillMovingEventBase {
 public:
  CORVID_SKILL_RECORD(PlayAnimationEvent)
  Color NodeColor() const override { return {1, 0, 0, 1}; }

  NullableString AnimatorName;
  NullableString AnimationName;
  int layer = -1;  // not serialised

  void OnUpdate(SkillUpdateParam& param) override;
  SkillCfgBase& Copy(SkillCfgBase& newData) const override;
  void ReadKeys(JsonFields& f) override;
};

class PlaySoundEvent : public SkillMovingEventBase {
 public:
  CORVID_SKILL_RECORD(PlaySoundEvent)
  Color NodeColor() const override { return {1, 0.92156863f, 0.015686275f, 1}; }

  NullableString AudioAssetPath;

  void OnUpdate(SkillUpdateParam& param) override;
  SkillCfgBase& Copy(SkillCfgBase& newData) const override;
  void ReadKeys(JsonFields& f) override;
};

class PlayMoveEvent : public SkillClampedEventBase {
 public:
  enum class MoveMode : int { LockTarget = 0, StaticPos = 1 };
  enum class MoveType : int { line = 0, curve = 1 };
  CORVID_SKILL_RECORD(PlayMoveEvent)
  PlayMoveEvent();
  Color NodeColor() const override { return {0, 1, 0, 1}; }

  NodeTargetType nodeTargetType = NodeTargetType::FromTargetType;
  MoveType moveType = MoveType::line;  // carried; playback does not read it
  MoveMode moveMode = MoveMode::LockTarget;
  std::optional<AnimationCurve> curve;
  float EulerAngle = 0.0f;
  float Distance = 20.0f;
  float BeginMoveSpeed = 5.0f;
  HeldRef<Actor> PreviewTarget;  // not serialised, not owned

  void OnUpdate(SkillUpdateParam& param) override;
  SkillCfgBase& Copy(SkillCfgBase& newData) const override;
  void ReadKeys(JsonFields& f) override;
};

class AddBuffEvent : public SkillEventBase {
 public:
  CORVID_SKILL_RECORD(AddBuffEvent)
  AddBuffEvent();
  Color NodeColor() const override { return {0.81f, 0.48f, 0.12f, 1}; }

  std::unique_ptr<BuffCfg> buffCfg;

  SkillCfgBase& Copy(SkillCfgBase& newData) const override;
  void ReadKeys(JsonFields& f) override;
};

class AttackCircleEvent : public SkillEventBase {
 public:
  using AreaType = Skill::AreaType;
  enum class UseType : int { Enemy = 0, Player = 1 };
  CORVID_SKILL_RECORD(AttackCircleEvent)
  AttackCircleEvent();
  Color NodeColor() const override { return {0.75f, 0.5f, 0.7f, 1}; }

  NodeTargetType nodeTargetType = NodeTargetType::FromTargetType;
  UseType bindType = UseType::Enemy;
  AreaType areaType = AreaType::Target;
  float radius = 2.0f;
  float angle = 120.0f;
  Vector2 rect{1, 1};
  Vector2 center;
  float euler = 0.0f;
  std::unique_ptr<HitCfg> hitCfg;
  std::unique_ptr<FxCreateRuleCfg> FxCfg;
  HeldRef<Actor> PreviewTarget;       // not serialised, not owned
  int attackAreaMaterialIndex = -1;   // not serialised

  // Editor handler after areaType changed.
  void OnAreaTypeChange(int newValue);

  void OnUpdate(SkillUpdateParam& param) override;
  // Whether the actor lies in this event's area centred on `o`, facing `dir`
  // (a unit vector).
  bool CheckIsHit(Actor* actor, Vector3 o, Vector3 dir) const;
  SkillCfgBase& Copy(SkillCfgBase& newData) const override;
  void ReadKeys(JsonFields& f) override;
};

void Reflect(EnumBuilder<PlayFxEvent::FxPositionType>& b);
void Reflect(EnumBuilder<PlayMoveEvent::MoveMode>& b);
void Reflect(EnumBuilder<PlayMoveEvent::MoveType>& b);
void Reflect(EnumBuilder<AttackCircleEvent::UseType>& b);
void Reflect(RecordBuilder<SkillEventBase>& b);
void Reflect(RecordBuilder<SkillDurationEventBase>& b);
void Reflect(RecordBuilder<SkillMovingEventBase>& b);
void Reflect(RecordBuilder<SkillClampedEventBase>& b);
void Reflect(RecordBuilder<CreateBulletEvent>& b);
void Reflect(RecordBuilder<PlayFxEvent>& b);
void Reflect(RecordBuilder<StiffEvent>& b);
void Reflect(RecordBuilder<PlayAnimationEvent>& b);
void Reflect(RecordBuilder<PlaySoundEvent>& b);
void Reflect(RecordBuilder<PlayMoveEvent>& b);
void Reflect(RecordBuilder<AddBuffEvent>& b);
void Reflect(RecordBuilder<AttackCircleEvent>& b);

}  // namespace corvid::Skill
