// The skill model in the reflection registry. Each record part lists its
// fields in the order of their JSON keys, and the JSON form is written from
// these lists (skill_json_form.h); what a record holds without writing it
// (preview targets, the owning display) is left out when it is a plain
// pointer, and marked NotSerialised otherwise.
#include "platform/math/math.h"
#include "skill/skill_display_config.h"
#include "skill/skill_json_form.h"

namespace corvid::Skill {

namespace {

// Change handlers take (record, new value, extra parameters), as the
// editor's value-change call hands them over; the value is an enum value or
// an integer.
int HandlerInt(const DynamicValue& v) {
  // The enum test comes first, so an enum value is taken by its underlying number and never
  // reaches the integer conversion below. A DestroyEvent and a plain integer with the same number
  // therefore give the handlers the same int.
  if (v.IsEnum()) return int(v.EnumValue());
  // ToInt64 returns an empty optional when the value has no integer form, which is what leads on
  // to the throw. The test is on the optional, not on the number, so an integer 0 is a good value
  // and is returned.
  if (std::optional<int64_t> i = v.ToInt64()) return int(*i);
  // Throwing here means the record's own change method is not called with a made-up number: the
  // three handlers convert the value before they call into the record, so a bad value leaves it
  // untouched.
  throw CastError("a change handler needs an integer or an enum value, not " + v.ToString());
}

}  // namespace

// Each Reflect overload is chosen by the type inside its builder. They stand in the namespace of
// the types they describe, outside the unnamed one, so that argument-dependent lookup through the
// builder's template argument can find them.
void Reflect(EnumBuilder<NodeTargetType>& b) {
  using enum NodeTargetType;
  // The names in the string and the enumerators in the braces pair up by position: Owner is second
  // in both. Adding, removing or moving one means changing both lists alike, or a name would stand
  // for another value.
  b.Name("Skill.NodeTargetType").Values("FromTargetType, Owner, Other", {FromTargetType, Owner, Other});
}
void Reflect(EnumBuilder<FxTransformType>& b) {
  using enum FxTransformType;
  b.Name("Skill.FxTransformType").Values("World, FromAttackDir", {World, FromAttackDir});
}
// The registered name places this enum inside AreaCheckCfg, with + marking the nesting, although
// in C++ it is a type of the namespace. Code that looks it up by name needs the registered
// spelling.
void Reflect(EnumBuilder<AreaType>& b) {
  using enum AreaType;
  b.Name("Skill.AreaCheckCfg+AreaType").Values("Target, Circle, Sector, Rect", {Target, Circle, Sector, Rect});
}
// The enum has a single listed value, so Value is used with one name and one enumerator in place
// of the paired lists.
void Reflect(EnumBuilder<NodeConditionType>& b) {
  b.Name("Skill.NodeConditionType").Value("FlagID", NodeConditionType::FlagID);
}
void Reflect(EnumBuilder<KnockBackCfg::KnockBackType>& b) {
  using enum KnockBackCfg::KnockBackType;
  b.Name("Skill.KnockBackCfg+KnockBackType")
      .Values("MoveBack, FollowMotion, ByWorldSpaceAngle", {MoveBack, FollowMotion, ByWorldSpaceAngle});
}
// As with AreaType, the registered name and the C++ scope differ: the name nests the enum in
// LocalBulletBase, while the C++ type is plain BulletType.
void Reflect(EnumBuilder<BulletType>& b) {
  using enum BulletType;
  b.Name("Skill.LocalBulletBase+BulletType").Values("FollowTargetBullet, DirectionalBullet",
                                                    {FollowTargetBullet, DirectionalBullet});
}
void Reflect(EnumBuilder<BulletCfgBase::DestroyEvent>& b) {
  using enum BulletCfgBase::DestroyEvent;
  b.Name("Skill.BulletCfgBase+DestroyEvent").Values("None, Explosion", {None, Explosion});
}
void Reflect(EnumBuilder<BulletCreateRuleCfg::BornType>& b) {
  using enum BulletCreateRuleCfg::BornType;
  b.Name("Skill.BulletCreateRuleCfg+BornType")
      .Values("StaticPosition, RandomRange, AvgAxisRange", {StaticPosition, RandomRange, AvgAxisRange});
}
void Reflect(EnumBuilder<PlayFxEvent::FxPositionType>& b) {
  using enum PlayFxEvent::FxPositionType;
  b.Name("Skill.PlayFxEvent+FxPositionType").Values("Target, Owner", {Target, Owner});
}
void Reflect(EnumBuilder<PlayMoveEvent::MoveMode>& b) {
  using enum PlayMoveEvent::MoveMode;
  b.Name("Skill.PlayMoveEvent+MoveMode").Values("LockTarget, StaticPos", {LockTarget, StaticPos});
}
// The names are lower case here, unlike those of the other enums, and match the enumerators
// exactly. Changing the case changes the registered names.
void Reflect(EnumBuilder<PlayMoveEvent::MoveType>& b) {
  using enum PlayMoveEvent::MoveType;
  b.Name("Skill.PlayMoveEvent+MoveType").Values("line, curve", {line, curve});
}
void Reflect(EnumBuilder<AttackCircleEvent::UseType>& b) {
  using enum AttackCircleEvent::UseType;
  b.Name("Skill.AttackCircleEvent+UseType").Values("Enemy, Player", {Enemy, Player});
}
void Reflect(EnumBuilder<LocalSkillDisplayConfig::TargetType>& b) {
  using enum LocalSkillDisplayConfig::TargetType;
  b.Name("Skill.LocalSkillDisplayConfig+TargetType").Values("Enemy, Friend, Position", {Enemy, Friend, Position});
}

// Enable goes through SetEnable when written, so a type's own rule for it runs. CurationType has
// no setter and is read-only; its result is turned into a std::string, so the reader holds its own
// text. Neither is a field, so records that add only their own fields, such as BuffCfg, list no
// stored enable flag.
void Reflect(RecordBuilder<SkillCfgBase>& b) {
  b.Name("Skill.SkillCfgBase")
      .Property("Enable", &SkillCfgBase::Enable, [](SkillCfgBase& o, bool v) { o.SetEnable(v); })
      .Property("CurationType", [](const SkillCfgBase& o) { return std::string(o.CurationType()); });
}

void Reflect(RecordBuilder<KnockBackCfg>& b) {
  b.Name("Skill.KnockBackCfg").Base<SkillCfgBase>()
      .Field("knockBackType", &KnockBackCfg::knockBackType)
      .Field("IsPenetrate", &KnockBackCfg::IsPenetrate)
      .Field("WorldSpaceAngleDegree", &KnockBackCfg::WorldSpaceAngleDegree)
      .Field("knockBackSpeed", &KnockBackCfg::knockBackSpeed)
      .Field("knockBackDistance", &KnockBackCfg::knockBackDistance);
}

// Attribute applies to the member added just before it. JsonOnlyIf names its controlling field by
// the registered string, so renaming isKnockback in this list means renaming it there too. With
// isKnockback false, the knockBackCfg key is left out of the JSON.
void Reflect(RecordBuilder<HitCfg>& b) {
  b.Name("Skill.HitCfg").Base<SkillCfgBase>()
      .Field("TransformType", &HitCfg::TransformType)
      .Field("CombatEffectID", &HitCfg::CombatEffectID)
      .Field("isKnockback", &HitCfg::isKnockback)
      .Field("maxHurtCount", &HitCfg::maxHurtCount)
      .Field("hitEffectPrefab", &HitCfg::hitEffectPrefab)
      .Field("hitLogicDelayTime", &HitCfg::hitLogicDelayTime)
      .Field("hitAnimation", &HitCfg::hitAnimation)
      .Field("hitPosition", &HitCfg::hitPosition)
      .Field("hitEuler", &HitCfg::hitEuler)
      .Field("hitScale", &HitCfg::hitScale)
      .Field("hitLifeTime", &HitCfg::hitLifeTime)
      .Field("knockBackCfg", &HitCfg::knockBackCfg).Attribute(JsonOnlyIf("isKnockback"));
}

// AttackCircleEvent lists six fields with these same names directly in its own record. A change to
// the shape of an area may have to be made in both lists.
void Reflect(RecordBuilder<AreaCheckCfg>& b) {
  b.Name("Skill.AreaCheckCfg").Base<SkillCfgBase>()
      .Field("areaType", &AreaCheckCfg::areaType)
      .Field("radius", &AreaCheckCfg::radius)
      .Field("angle", &AreaCheckCfg::angle)
      .Field("rect", &AreaCheckCfg::rect)
      .Field("center", &AreaCheckCfg::center)
      .Field("euler", &AreaCheckCfg::euler);
}

void Reflect(RecordBuilder<BuffCfg>& b) {
  b.Name("Skill.BuffCfg").Base<SkillCfgBase>()
      .Field("BuffID", &BuffCfg::BuffID)
      .Field("nodeTargetType", &BuffCfg::nodeTargetType)
      .Field("BuffParams", &BuffCfg::BuffParams);
}

void Reflect(RecordBuilder<FxCreateRuleCfg>& b) {
  b.Name("Skill.FxCreateRuleCfg").Base<SkillCfgBase>()
      .Field("PrefabPath", &FxCreateRuleCfg::PrefabPath)
      .Field("TransformType", &FxCreateRuleCfg::TransformType)
      .Field("LocalPosition", &FxCreateRuleCfg::LocalPosition)
      .Field("LocalEulerAngle", &FxCreateRuleCfg::LocalEulerAngle)
      .Field("LocalScale", &FxCreateRuleCfg::LocalScale)
      .Field("MaxLifeTime", &FxCreateRuleCfg::MaxLifeTime);
}

void Reflect(RecordBuilder<SkillCondition>& b) {
  b.Name("Skill.SkillCondition").Base<SkillCfgBase>()
      .Field("Type", &SkillCondition::Type)
      .Field("ID", &SkillCondition::ID);
}

// Missing conditions are kept as an explicit null under their key, whereas an event's missing
// Condition drops its key altogether. Count has no setter: it is derived from the record and can't
// be assigned through the registry.
void Reflect(RecordBuilder<SkillNodeConditions>& b) {
  b.Name("Skill.SkillNodeConditions").Base<SkillCfgBase>()
      .Field("conditions", &SkillNodeConditions::conditions).Attribute(JsonMissing(JsonForm::Missing::Null))
      .Property("Count", &SkillNodeConditions::Count);
}

// It adds no fields but needs its own entry, because DestroyExplosionCfg names it as its base.
void Reflect(RecordBuilder<DestroyCfgBase>& b) { b.Name("Skill.DestroyCfgBase").Base<SkillCfgBase>(); }

void Reflect(RecordBuilder<DestroyExplosionCfg>& b) {
  b.Name("Skill.DestroyExplosionCfg").Base<DestroyCfgBase>()
      .Field("ExplosionFxPrefabPath", &DestroyExplosionCfg::ExplosionFxPrefabPath)
      .Field("FxLifeTime", &DestroyExplosionCfg::FxLifeTime)
      .Field("explosionFxOffset", &DestroyExplosionCfg::explosionFxOffset)
      .Field("explosionFxEuler", &DestroyExplosionCfg::explosionFxEuler)
      .Field("explosionFxScale", &DestroyExplosionCfg::explosionFxScale)
      .Field("explosionOffset", &DestroyExplosionCfg::explosionOffset)
      .Field("areaCfg", &DestroyExplosionCfg::areaCfg)
      .Field("hitCfg", &DestroyExplosionCfg::hitCfg);
}

// A bullet with no destroyCfg has no such key in its JSON, not a null one. The three parameters of
// the change method follow the handler form described at the top of the file; only the middle one,
// the new value, is used.
void Reflect(RecordBuilder<BulletCfgBase>& b) {
  b.Name("Skill.BulletCfgBase").Base<SkillCfgBase>()
      .Field("bornLocalPosition", &BulletCfgBase::bornLocalPosition)
      .Field("nodeTargetType", &BulletCfgBase::nodeTargetType)
      .Field("bulletFx", &BulletCfgBase::bulletFx)
      .Field("MaxLifeTime", &BulletCfgBase::MaxLifeTime)
      .Field("bulletFxScale", &BulletCfgBase::bulletFxScale)
      .Field("hitCfg", &BulletCfgBase::hitCfg)
      .Field("destroyEvent", &BulletCfgBase::destroyEvent)
      .Field("destroyCfg", &BulletCfgBase::destroyCfg).Attribute(JsonMissing(JsonForm::Missing::Omit))
      .MethodWith<DynamicValue, DynamicValue, DynamicValue>(
          "OnDestroyEventChange", [](BulletCfgBase& o, const DynamicValue&, const DynamicValue& v, const DynamicValue&) {
            // The record gets the new value as an int, so whatever follows from a new destroy
            // event is decided in OnDestroyEventChange and not in this registration.
            o.OnDestroyEventChange(HandlerInt(v));
          });
}

// Only what this bullet adds is listed; position, effect, lifetime, hit and destroy settings come
// from BulletCfgBase. Repeating an inherited field here would register it twice.
void Reflect(RecordBuilder<FollowTargetBulletCfg>& b) {
  b.Name("Skill.FollowTargetBulletCfg").Base<BulletCfgBase>()
      .Field("bornSpeed", &FollowTargetBulletCfg::bornSpeed)
      .Field("acceleration", &FollowTargetBulletCfg::acceleration);
}

void Reflect(RecordBuilder<DirectionalBulletCfg>& b) {
  b.Name("Skill.DirectionalBulletCfg").Base<BulletCfgBase>()
      .Field("maxDistance", &DirectionalBulletCfg::maxDistance)
      .Field("EulerAngle", &DirectionalBulletCfg::EulerAngle)
      .Field("curve", &DirectionalBulletCfg::curve)
      .Field("ColliderST", &DirectionalBulletCfg::ColliderST);
}

// No base is given, unlike the other configuration records, so Enable and CurationType are not
// inherited in the registry for this type.
void Reflect(RecordBuilder<BulletCreateRuleCfg>& b) {
  b.Name("Skill.BulletCreateRuleCfg")
      .Field("bornType", &BulletCreateRuleCfg::bornType)
      .Field("localBornPosition", &BulletCreateRuleCfg::localBornPosition)
      .Field("localBornPositionSize", &BulletCreateRuleCfg::localBornPositionSize)
      .Field("fireStep", &BulletCreateRuleCfg::fireStep)
      .Field("maxBornPerTimeCount", &BulletCreateRuleCfg::maxBornPerTimeCount);
}

// The stored m_Time and m_Enable are listed as fields with the JSON keys Time and Enable, while
// the Time property shares its key's name. Access through the field touches the stored value
// directly; access through the property calls SetTime. Code that edits an event should use the
// property, so that the rule runs. NodeColor can only be read.
void Reflect(RecordBuilder<SkillEventBase>& b) {
  // Time and EndTime are properties: setting them runs the event's own rule.
  b.Name("Skill.SkillEventBase").Base<SkillCfgBase>()
      .Field("Name", &SkillEventBase::Name)
      .NonPublicField("m_Time", &SkillEventBase::m_Time).Attribute(JsonKey("Time"))
      .NonPublicField("m_Enable", &SkillEventBase::m_Enable).Attribute(JsonKey("Enable"))
      .Field("Condition", &SkillEventBase::Condition).Attribute(JsonMissing(JsonForm::Missing::Omit))
      .Property("Time", &SkillEventBase::Time, [](SkillEventBase& o, float v) { o.SetTime(v); })
      .Property("EndTime", &SkillEventBase::EndTime, [](SkillEventBase& o, float v) { o.SetEndTime(v); })
      .Property("NodeColor", &SkillEventBase::NodeColor);
}

// Duration enters the hierarchy here. Events based directly on SkillEventBase, AddBuffEvent and
// AttackCircleEvent, have no Duration entry.
void Reflect(RecordBuilder<SkillDurationEventBase>& b) {
  b.Name("Skill.SkillDurationEventBase").Base<SkillEventBase>().Field("Duration", &SkillDurationEventBase::Duration);
}
// No fields of its own: the type exists as a base that PlayAnimationEvent and PlaySoundEvent
// share, which lets registry users tell them from the clamped events.
void Reflect(RecordBuilder<SkillMovingEventBase>& b) {
  b.Name("Skill.SkillMovingEventBase").Base<SkillDurationEventBase>();
}
// Also without fields; StiffEvent and PlayMoveEvent derive from it.
void Reflect(RecordBuilder<SkillClampedEventBase>& b) {
  b.Name("Skill.SkillClampedEventBase").Base<SkillDurationEventBase>();
}

// A missing BulletCfg is written as null, so the key stays present beside _Type. The leading
// underscore is part of the registered name and hence of the JSON key.
void Reflect(RecordBuilder<CreateBulletEvent>& b) {
  b.Name("Skill.CreateBulletEvent").Base<SkillDurationEventBase>()
      .Field("_Type", &CreateBulletEvent::_Type)
      .Field("BulletCfg", &CreateBulletEvent::BulletCfg).Attribute(JsonMissing(JsonForm::Missing::Null))
      .MethodWith<DynamicValue, DynamicValue, DynamicValue>(
          "OnBulletTypeChange",
          [](CreateBulletEvent& o, const DynamicValue&, const DynamicValue& v, const DynamicValue&) {
            // The type change is handed to the event itself as an int, after conversion; a value
            // that is neither enum nor integer throws before the event is changed.
            o.OnBulletTypeChange(HandlerInt(v));
          });
}

// NotCopied is a different mark from NotSerialised: TransformType keeps its place in the JSON
// list, and the mark concerns copying only.
void Reflect(RecordBuilder<PlayFxEvent>& b) {
  b.Name("Skill.PlayFxEvent").Base<SkillDurationEventBase>()
      .Field("nodeTargetType", &PlayFxEvent::nodeTargetType)
      .Field("PrefabPath", &PlayFxEvent::PrefabPath)
      .Field("TransformType", &PlayFxEvent::TransformType).Attribute(NotCopied())
      .Field("LocalPosition", &PlayFxEvent::LocalPosition)
      .Field("LocalEulerAngle", &PlayFxEvent::LocalEulerAngle)
      .Field("LocalScale", &PlayFxEvent::LocalScale);
}

void Reflect(RecordBuilder<StiffEvent>& b) { b.Name("Skill.StiffEvent").Base<SkillClampedEventBase>(); }

// layer can be reached through the registry but is kept out of the JSON, so a value set there
// doesn't survive a save and load.
void Reflect(RecordBuilder<PlayAnimationEvent>& b) {
  b.Name("Skill.PlayAnimationEvent").Base<SkillMovingEventBase>()
      .Field("AnimatorName", &PlayAnimationEvent::AnimatorName)
      .Field("AnimationName", &PlayAnimationEvent::AnimationName)
      .Field("layer", &PlayAnimationEvent::layer).Attribute(NotSerialised());
}

void Reflect(RecordBuilder<PlaySoundEvent>& b) {
  b.Name("Skill.PlaySoundEvent").Base<SkillMovingEventBase>().Field("AudioAssetPath", &PlaySoundEvent::AudioAssetPath);
}

// curve is marked NotCopied here, while the field of the same name in DirectionalBulletCfg carries
// no mark. The two must not be treated alike by code that copies records.
void Reflect(RecordBuilder<PlayMoveEvent>& b) {
  b.Name("Skill.PlayMoveEvent").Base<SkillClampedEventBase>()
      .Field("nodeTargetType", &PlayMoveEvent::nodeTargetType)
      .Field("moveType", &PlayMoveEvent::moveType)
      .Field("moveMode", &PlayMoveEvent::moveMode)
      .Field("curve", &PlayMoveEvent::curve).Attribute(NotCopied())
      .Field("EulerAngle", &PlayMoveEvent::EulerAngle)
      .Field("Distance", &PlayMoveEvent::Distance)
      .Field("BeginMoveSpeed", &PlayMoveEvent::BeginMoveSpeed);
}

void Reflect(RecordBuilder<AddBuffEvent>& b) {
  b.Name("Skill.AddBuffEvent").Base<SkillEventBase>().Field("buffCfg", &AddBuffEvent::buffCfg);
}

// The area is held flat in the event, not in an AreaCheckCfg. nodeTargetType and FxCfg are still
// written to JSON but marked NotCopied, and attackAreaMaterialIndex is the reverse case, kept out
// of the JSON.
void Reflect(RecordBuilder<AttackCircleEvent>& b) {
  b.Name("Skill.AttackCircleEvent").Base<SkillEventBase>()
      .Field("nodeTargetType", &AttackCircleEvent::nodeTargetType).Attribute(NotCopied())
      .Field("bindType", &AttackCircleEvent::bindType)
      .Field("areaType", &AttackCircleEvent::areaType)
      .Field("radius", &AttackCircleEvent::radius)
      .Field("angle", &AttackCircleEvent::angle)
      .Field("rect", &AttackCircleEvent::rect)
      .Field("center", &AttackCircleEvent::center)
      .Field("euler", &AttackCircleEvent::euler)
      .Field("hitCfg", &AttackCircleEvent::hitCfg)
      .Field("FxCfg", &AttackCircleEvent::FxCfg).Attribute(NotCopied())
      .Field("attackAreaMaterialIndex", &AttackCircleEvent::attackAreaMaterialIndex).Attribute(NotSerialised())
      .MethodWith<DynamicValue, DynamicValue, DynamicValue>(
          "OnAreaTypeChange",
          [](AttackCircleEvent& o, const DynamicValue&, const DynamicValue& v, const DynamicValue&) {
            // Same path as the bullet handlers: the first and last parameters are ignored, and the
            // middle one is converted before OnAreaTypeChange sees it.
            o.OnAreaTypeChange(HandlerInt(v));
          });
}

// A display without Events has no Events key at all. SkillOwnerPrefab and the preview time and
// distances carry no attribute.
void Reflect(RecordBuilder<SkillDisplayConfig>& b) {
  b.Name("Skill.SkillDisplayConfig").Base<SkillCfgBase>()
      .Field("SkillOwnerPrefab", &SkillDisplayConfig::SkillOwnerPrefab)
      .Field("SkillPreviewTime", &SkillDisplayConfig::SkillPreviewTime)
      .Field("AttackMinDistance", &SkillDisplayConfig::AttackMinDistance)
      .Field("AttackMaxDistance", &SkillDisplayConfig::AttackMaxDistance)
      .Field("Events", &SkillDisplayConfig::Events).Attribute(JsonMissing(JsonForm::Missing::Omit));
}

// SelectPosition is a value and not a plain pointer, so it needs the explicit mark to stay out of
// the JSON; SelectTargetType is written.
void Reflect(RecordBuilder<LocalSkillDisplayConfig>& b) {
  b.Name("Skill.LocalSkillDisplayConfig").Base<SkillDisplayConfig>()
      .Field("SelectTargetType", &LocalSkillDisplayConfig::SelectTargetType)
      .Field("SelectPosition", &LocalSkillDisplayConfig::SelectPosition).Attribute(NotSerialised());
}

// A new record or free enum needs both a Reflect overload above and an entry in this list.
// SkillCfgBase and the enums nested in records have overloads but are not named here; SkillCfgBase
// is referred to through the Base calls of the records that are.
void RegisterSkillTypes() {
  RegisterTypes<NodeTargetType, FxTransformType, AreaType, NodeConditionType, BulletType, KnockBackCfg, HitCfg,
                AreaCheckCfg, BuffCfg, FxCreateRuleCfg, SkillCondition, SkillNodeConditions, DestroyCfgBase,
                DestroyExplosionCfg, BulletCfgBase, FollowTargetBulletCfg, DirectionalBulletCfg, BulletCreateRuleCfg,
                SkillEventBase, SkillDurationEventBase, SkillMovingEventBase, SkillClampedEventBase,
                CreateBulletEvent, PlayFxEvent, StiffEvent, PlayAnimationEvent, PlaySoundEvent, PlayMoveEvent,
                AddBuffEvent, AttackCircleEvent, SkillDisplayConfig, LocalSkillDisplayConfig>();
}

}  // namespace corvid::Skill
