/*
 * Gives the timeline events their JSON reading, their copying and their rules for moving start and
 * end. A type's ReadKeys reads its own keys and then calls its base, which adds name, time, flag
 * and condition, and for duration events the length; Copy goes the other way, base first. Both set
 * the time through the virtual SetTime, so the concrete type's rule applies and the order of time
 * and duration matters. Nested configurations belong to their event, and several point back at it.
 */
#include "skill/skill_event.h"

#include <algorithm>
#include <typeinfo>

#include "skill/skill_display_config.h"
#include "skill/skill_json.h"
#include "skill/skill_json_form.h"
#include "skill/utilities_function.h"

namespace corvid::Skill {

using J = JsonStreamWork;

// ---- SkillEventBase ----

SkillEventBase::SkillEventBase() {
  // An event built while no setting is registered stays without a Condition, and ReadKeys then
  // passes over that key.
  if (SkillSystemSetting::Instance) {
    Condition = SkillSystemSetting::Instance->NewSkillNodeConditions();
    // A raw back pointer: the event must stay at this address while the condition lives.
    if (Condition) Condition->ParentConfig = this;
  }
}

void SkillEventBase::ReadKeys(JsonFields& f) {
  Name = f.String("Name", std::string());
  SetTime(f.Seconds("Time", 0));
  m_Enable = f.Bool("Enable", true);
  if (Condition) f.Nested("Condition", *Condition);
}

SkillCfgBase& SkillEventBase::Copy(SkillCfgBase& newData) const {
  // A target that is no event comes back unchanged. The enabled flag and the condition are not
  // touched in this step.
  if (auto* e = dynamic_cast<SkillEventBase*>(&newData)) {
    e->Name = Name;
    e->SetTime(Time());
  }
  return newData;
}

std::unique_ptr<SkillEventBase> SkillEventBase::CloneEvent() const {
  std::unique_ptr<SkillCfgBase> copy = Clone();
  // The cast is unchecked, so Clone must return an event here; release hands the ownership over.
  return std::unique_ptr<SkillEventBase>(static_cast<SkillEventBase*>(copy.release()));
}

// ---- SkillDurationEventBase ----

void SkillDurationEventBase::SetTime(float value) {
  float s = std::max(0.0f, value);
  // Uses the old m_Time, so it must run before the next line. From 2..5, a start of 3 leaves
  // Duration 2; a start of 6 gives an empty event at 6, since Duration stops at 0.
  Duration = std::max(0.0f, m_Time + Duration - s);
  m_Time = s;
}

void SkillDurationEventBase::SetEndTime(float value) {
  // Measured from the old start, before the next line may lower it. From 2..5, an end of 4 leaves
  // Duration 2, while an end of 1 gives an empty event at 1.
  Duration = std::max(0.0f, value - m_Time);
  m_Time = std::min(m_Time, value);
}

SkillCfgBase& SkillDurationEventBase::Copy(SkillCfgBase& newData) const {
  SkillEventBase::Copy(newData);
  // SetTime kept the target's old end, so the end is set afterwards. Copying 2..5 onto a plain
  // duration event at 0..0 gives 2..2 first, then 2..5.
  if (auto* e = dynamic_cast<SkillEventBase*>(&newData)) e->SetEndTime(EndTime());
  return newData;
}

void SkillDurationEventBase::ReadKeys(JsonFields& f) {
  SkillEventBase::ReadKeys(f);
  // Must follow the base read, whose SetTime recomputes Duration to hold the end. With Time 2 and
  // Duration 3 the event ends at 5; read the other way round, SetTime(2) would cut Duration to 1.
  Duration = f.Seconds("Duration", 0);
}

// Limits a proposed start s and end e by the neighbours on the side the event moves to. The
// neighbours are found from the event's current times, so call this before changing them. Events
// that already overlap this one set no limit, disabled ones do, and without a parent display
// nothing is clamped.
void SkillDurationEventBase::ClampAgainstSameType(float& s, float& e, bool earlier) const {
  auto* display = dynamic_cast<SkillDisplayConfig*>(ParentConfig);
  if (!display) return;
  for (const auto& entry : display->Events) {
    const SkillEventBase* other = entry.get();
    // typeid compares the exact concrete type, so a move event is never held back by a stiffness
    // event.
    if (!other || other == this || typeid(*other) != typeid(*this)) continue;
    if (earlier) {
      if (other->EndTime() <= Time()) {
        // With this event at 3..5 and another ending at 2, a start dragged to 1 is raised to 2.
        s = std::max(s, other->EndTime());
        e = std::max(e, other->EndTime());
      }
    } else if (EndTime() <= other->Time()) {
      // With this event at 3..5 and another starting at 7, an end dragged to 9 is lowered to 7.
      s = std::min(s, other->Time());
      e = std::min(e, other->Time());
    }
  }
}

// ---- Moving and clamped duration events ----

void SkillMovingEventBase::SetTime(float value) { m_Time = std::max(0.0f, value); }

// Shifts the start and leaves Duration alone. The start stops at 0, so with Duration 3 an end of 2
// gives 0..3.
void SkillMovingEventBase::SetEndTime(float value) { SetTime(std::max(0.0f, value - Duration)); }

void SkillClampedEventBase::SetTime(float value) {
  float s = value, e = std::max(value, EndTime());
  // The direction comes from comparing with the current start. At 3..5 with a neighbour at 7, a
  // start of 9 becomes 7 and leaves an empty event there.
  ClampAgainstSameType(s, e, value < Time());
  SetTimeKeepingEnd(s);
}

void SkillClampedEventBase::SetEndTime(float value) {
  float e = std::max(value, 0.0f), s = std::min(Time(), e);
  ClampAgainstSameType(s, e, e < EndTime());
  SetEndTimeKeepingStart(e);
}

// ---- CreateBulletEvent ----

CreateBulletEvent::CreateBulletEvent() : BulletCfg(NewBulletCfg(BulletType::FollowTargetBullet, this)) {}

// Discards the old configuration with its values. _Type is not set here, so the caller must have
// stored it already.
void CreateBulletEvent::OnBulletTypeChange(int newValue) {
  BulletCfg = NewBulletCfg(static_cast<BulletType>(newValue), this);
}

SkillCfgBase& CreateBulletEvent::Copy(SkillCfgBase& newData) const {
  SkillDurationEventBase::Copy(newData);
  if (auto* e = dynamic_cast<CreateBulletEvent*>(&newData)) {
    e->_Type = _Type;
    // Built anew because its concrete type depends on _Type, and with e as owner so that it refers
    // to the target event, not to this one.
    e->BulletCfg = NewBulletCfg(_Type, e);
    if (e->BulletCfg && BulletCfg) CopyThroughJson(*BulletCfg, *e->BulletCfg);
  }
  return newData;
}

void CreateBulletEvent::ReadKeys(JsonFields& f) {
  _Type = f.Enum("_Type", BulletType::FollowTargetBullet);
  // The type has to be known before the nested keys are read, since it decides which configuration
  // receives them.
  BulletCfg = NewBulletCfg(_Type, this);
  if (!BulletCfg)
    throw SkillFormatError("_Type", "bullet type " + std::to_string(int(_Type)) +
                                        " is neither 0 (FollowTargetBullet) nor 1 (DirectionalBullet)");
  f.Nested("BulletCfg", *BulletCfg);
  SkillDurationEventBase::ReadKeys(f);
}

// ---- PlayFxEvent ----

SkillCfgBase& PlayFxEvent::Copy(SkillCfgBase& newData) const {
  SkillDurationEventBase::Copy(newData);
  // TransformType keeps the target's value (it is registered NotCopied).
  CopyRegisteredFields(*this, newData, TypeOf<PlayFxEvent>());
  return newData;
}

void PlayFxEvent::ReadKeys(JsonFields& f) {
  nodeTargetType = f.Enum("nodeTargetType", NodeTargetType::FromTargetType);
  PrefabPath = f.String("PrefabPath", std::string());
  TransformType = f.Enum("TransformType", FxTransformType::World);
  LocalPosition = f.Vec3("LocalPosition");
  LocalEulerAngle = f.Vec3("LocalEulerAngle");
  LocalScale = f.Vec3("LocalScale");
  SkillDurationEventBase::ReadKeys(f);
}

// ---- PlayAnimationEvent ----

SkillCfgBase& PlayAnimationEvent::Copy(SkillCfgBase& newData) const {
  SkillDurationEventBase::Copy(newData);
  // The moving setters never change Duration, so the base copy cannot carry it over.
  if (auto* e = dynamic_cast<PlayAnimationEvent*>(&newData)) e->Duration = Duration;
  // layer keeps the target's value (it is not serialised).
  CopyRegisteredFields(*this, newData, TypeOf<PlayAnimationEvent>());
  return newData;
}

void PlayAnimationEvent::ReadKeys(JsonFields& f) {
  AnimatorName = f.String("AnimatorName", std::string());
  AnimationName = f.String("AnimationName", std::string());
  SkillDurationEventBase::ReadKeys(f);
}

// ---- PlaySoundEvent ----

SkillCfgBase& PlaySoundEvent::Copy(SkillCfgBase& newData) const {
  SkillDurationEventBase::Copy(newData);
  CopyRegisteredFields(*this, newData, TypeOf<PlaySoundEvent>());
  return newData;
}

void PlaySoundEvent::ReadKeys(JsonFields& f) {
  // Falls back to none, unlike the names and paths above, which fall back to empty text.
  AudioAssetPath = f.String("AudioAssetPath", std::nullopt);
  SkillDurationEventBase::ReadKeys(f);
}

// ---- PlayMoveEvent ----

PlayMoveEvent::PlayMoveEvent() : curve(AnimationCurve{Keyframe(0, 0, 1, 1), Keyframe(1, 1, 1, 1)}) {}

SkillCfgBase& PlayMoveEvent::Copy(SkillCfgBase& newData) const {
  SkillDurationEventBase::Copy(newData);
  CopyRegisteredFields(*this, newData, TypeOf<PlayMoveEvent>());
  // A new curve with the same keys; one without keys copies as no curve.
  if (auto* e = dynamic_cast<PlayMoveEvent*>(&newData)) e->curve = UtilitiesFunction::Clone(curve ? &*curve : nullptr);
  return newData;
}

void PlayMoveEvent::ReadKeys(JsonFields& f) {
  nodeTargetType = f.Enum("nodeTargetType", NodeTargetType::FromTargetType);
  moveType = f.Enum("moveType", MoveType::line);
  moveMode = f.Enum("moveMode", MoveMode::LockTarget);
  // Replaces the constructor's two-key curve.
  curve = f.Curve("curve");
  EulerAngle = f.Float("EulerAngle", 0);
  // The fallback is 0, while a newly constructed event has 20.
  Distance = f.Float("Distance", 0);
  BeginMoveSpeed = f.Float("BeginMoveSpeed", 5);
  SkillDurationEventBase::ReadKeys(f);
}

// ---- AddBuffEvent ----

AddBuffEvent::AddBuffEvent() : buffCfg(std::make_unique<BuffCfg>()) {}

SkillCfgBase& AddBuffEvent::Copy(SkillCfgBase& newData) const {
  SkillEventBase::Copy(newData);
  // The target's buffCfg reads this one's through JSON.
  CopyRegisteredFields(*this, newData, TypeOf<AddBuffEvent>());
  return newData;
}

void AddBuffEvent::ReadKeys(JsonFields& f) {
  // Nested fills an existing object, so an emptied buffCfg is made again first.
  if (!buffCfg) buffCfg = std::make_unique<BuffCfg>();
  f.Nested("buffCfg", *buffCfg);
  SkillEventBase::ReadKeys(f);
}

// ---- AttackCircleEvent ----

AttackCircleEvent::AttackCircleEvent()
    : hitCfg(std::make_unique<HitCfg>()), FxCfg(std::make_unique<FxCreateRuleCfg>()) {
  // Both records point back at this event; ReadKeys sets the same link whenever it has to make one
  // anew.
  hitCfg->ParentConfig = this;
  FxCfg->ParentConfig = this;
}

void AttackCircleEvent::OnAreaTypeChange(int newValue) {
  PreviewTarget = nullptr;
  nodeTargetType = NodeTargetType::FromTargetType;
  // Only Circle keeps its centre; radius, angle and rect survive each change of type.
  if (newValue != int(AreaType::Circle)) center = Vector2();
}

SkillCfgBase& AttackCircleEvent::Copy(SkillCfgBase& newData) const {
  SkillEventBase::Copy(newData);
  // nodeTargetType and FxCfg keep the target's values (registered NotCopied);
  // the target's hitCfg reads this one's through JSON.
  CopyRegisteredFields(*this, newData, TypeOf<AttackCircleEvent>());
  return newData;
}

void AttackCircleEvent::ReadKeys(JsonFields& f) {
  nodeTargetType = f.Enum("nodeTargetType", NodeTargetType::FromTargetType);
  bindType = f.Enum("bindType", UseType::Enemy);
  ReadAreaKeys(f, areaType, radius, angle, rect, center, euler);
  if (!hitCfg) {
    hitCfg = std::make_unique<HitCfg>();
    hitCfg->ParentConfig = this;
  }
  f.Nested("hitCfg", *hitCfg);
  if (!FxCfg) {
    FxCfg = std::make_unique<FxCreateRuleCfg>();
    FxCfg->ParentConfig = this;
  }
  f.Nested("FxCfg", *FxCfg);
  // Goes straight to the instant-event base, so no Duration is read.
  SkillEventBase::ReadKeys(f);
}

}  // namespace corvid::Skill
