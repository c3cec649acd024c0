/*
 * Turns the nested skill records into JSON objects and back, and copies them by the same route.
 * Writing is generic: Serialize opens the object and WriteKeys emits the fields registered for the
 * record's type. Reading is by hand: Deserialize checks the view, then passes its fields to the
 * ReadKeys of the concrete record, which names the keys it wants. A field has to be known to both
 * sides to survive a copy.
 */
#include "skill/skill_cfg.h"

#include "skill/skill_json.h"
#include "skill/skill_json_form.h"

namespace corvid::Skill {

using J = JsonStreamWork;

// ---- SkillCfgBase ----

void SkillCfgBase::Serialize(JsonWriter& w) const {
  w.StartObject();
  WriteKeys(w);
  w.EndObject();
}

void SkillCfgBase::Deserialize(JsonView obj) {
  if (!obj) return;
  if (!obj.IsObject())
    throw SkillFormatError("", std::string("expected an object, found ") + JsonTypeName(obj.Type()));
  JsonFields f(obj);
  ReadKeys(f);
}

const TypeInfo* SkillCfgBase::RecordTypeInfo() const {
  // typeid on a polymorphic object gives the concrete class, so a record that does not override
  // this is looked up by its real type, not as SkillCfgBase.
  return detail::DynamicTypeOf(TypeOf<SkillCfgBase>(), typeid(*this));
}

void SkillCfgBase::WriteKeys(JsonWriter& w) const { WriteRegisteredKeys(w, *this, RecordTypeInfo()); }

std::string SkillCfgBase::ToJsonText(int indent) const {
  JsonWriter::Style style;
  style.indent = indent;
  JsonWriter w(style);
  Serialize(w);
  return w.Take();
}

void CopyThroughJson(const SkillCfgBase& from, SkillCfgBase& to) {
  JsonDocument doc = JsonDocument::Parse(from.ToJsonText());
  to.Deserialize(doc.Root());
}

SkillCfgBase& SkillCfgBase::Copy(SkillCfgBase& newData) const {
  CopyThroughJson(*this, newData);
  return newData;
}

// Fields the writer leaves out come back as constructor values. A HitCfg with isKnockback false
// and a knockBackSpeed of 50 is written without its knockBackCfg, so the clone holds 30.
std::unique_ptr<SkillCfgBase> SkillCfgBase::Clone() const {
  std::unique_ptr<SkillCfgBase> copy = NewInstance();
  Copy(*copy);
  return copy;
}

// ---- KnockBackCfg ----

void KnockBackCfg::ReadKeys(JsonFields& f) {
  // The fallbacks differ from the member initialisers: a new record has speed 30 and distance 1,
  // but these reads pass 0 for both.
  knockBackType = f.Enum("knockBackType", KnockBackType::MoveBack);
  IsPenetrate = f.Bool("IsPenetrate", false);
  WorldSpaceAngleDegree = f.Float("WorldSpaceAngleDegree", 0);
  knockBackSpeed = f.Float("knockBackSpeed", 0);
  knockBackDistance = f.Float("knockBackDistance", 0);
}

// ---- HitCfg ----

HitCfg::HitCfg() : knockBackCfg(std::make_unique<KnockBackCfg>()) {}

void HitCfg::ReadKeys(JsonFields& f) {
  TransformType = f.Enum("TransformType", FxTransformType::World);
  CombatEffectID = WithPath("CombatEffectID", [&] {
    return J::JsonToList<int>(f.Find("CombatEffectID"), J::JsonToIntElement);
  });
  isKnockback = f.Bool("isKnockback", false);
  maxHurtCount = f.Int("maxHurtCount", -1);
  hitEffectPrefab = f.String("hitEffectPrefab", std::string());
  hitLogicDelayTime = f.Float("hitLogicDelayTime", 0);
  hitAnimation = f.String("hitAnimation", std::string());
  hitPosition = f.Vec3("hitPosition");
  hitEuler = f.Vec3("hitEuler");
  hitScale = f.Vec3("hitScale");
  hitLifeTime = f.Float("hitLifeTime", 10);
  // A knock-back record that is switched off keeps what it held.
  if (isKnockback) {
    // The old record is destroyed here, so a pointer to it must not be kept across a read.
    knockBackCfg = std::make_unique<KnockBackCfg>();
    f.Nested("knockBackCfg", *knockBackCfg);
  }
}

// ---- AreaCheckCfg ----

void ReadAreaKeys(JsonFields& f, AreaType& areaType, float& radius, float& angle, Vector2& rect, Vector2& center,
                  float& euler) {
  // Not the starting values of AreaCheckCfg, which is built as a Circle of radius 2 and angle 120.
  areaType = f.Enum("areaType", AreaType::Target);
  radius = f.Float("radius", 0);
  angle = f.Float("angle", 0);
  rect = f.Vec2("rect");
  center = f.Vec2("center");
  euler = f.Float("euler", 0);
}

void AreaCheckCfg::ReadKeys(JsonFields& f) { ReadAreaKeys(f, areaType, radius, angle, rect, center, euler); }

// ---- BuffCfg ----

void BuffCfg::ReadKeys(JsonFields& f) {
  BuffID = f.Int("BuffID", 0);
  nodeTargetType = f.Enum("nodeTargetType", NodeTargetType::FromTargetType);
  BuffParams = WithPath("BuffParams", [&] {
    return J::JsonToList<float>(f.Find("BuffParams"), J::JsonToFloatElement);
  });
}

// ---- FxCreateRuleCfg ----

void FxCreateRuleCfg::ReadKeys(JsonFields& f) {
  PrefabPath = f.String("PrefabPath", std::string());
  TransformType = f.Enum("TransformType", FxTransformType::World);
  LocalPosition = f.Vec3("LocalPosition");
  LocalEulerAngle = f.Float("LocalEulerAngle", 0);
  LocalScale = f.Vec3("LocalScale");
  MaxLifeTime = f.Float("MaxLifeTime", 3);
}

// ---- Conditions ----

void SkillCondition::ReadKeys(JsonFields& f) {
  Type = f.Enum("Type", NodeConditionType::FlagID);
  ID = f.Int("ID", 0);
}

void SkillNodeConditions::ReadKeys(JsonFields& f) {
  // Emptied before the type check, so a second read replaces the list, and a value that is not an
  // array leaves it empty without an error.
  conditions.clear();
  JsonView list = f.Find("conditions");
  if (!list.IsArray()) return;
  for (size_t i = 0; i < list.Size(); ++i) {
    JsonView e = list[i];
    WithIndex("conditions", i, [&] {
      if (!e.IsObject())
        throw SkillFormatError("", std::string("a condition must be an object, found ") + JsonTypeName(e.Type()));
      auto c = std::make_unique<SkillCondition>();
      c->Deserialize(e);
      // Appended only once read in full: if entry 2 throws, the list holds entries 0 and 1.
      conditions.push_back(std::move(c));
    });
  }
}

}  // namespace corvid::Skill
