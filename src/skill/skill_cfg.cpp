#include "skill/skill_cfg.h"

#include "skill/skill_json.h"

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

std::unique_ptr<SkillCfgBase> SkillCfgBase::Clone() const {
  std::unique_ptr<SkillCfgBase> copy = NewInstance();
  Copy(*copy);
  return copy;
}

// ---- KnockBackCfg ----

void KnockBackCfg::WriteKeys(JsonWriter& w) const {
  w.Key("knockBackType").Int(int(knockBackType));
  w.Key("IsPenetrate").Bool(IsPenetrate);
  w.Key("WorldSpaceAngleDegree"); J::WriteFloat(w, WorldSpaceAngleDegree);
  w.Key("knockBackSpeed"); J::WriteFloat(w, knockBackSpeed);
  w.Key("knockBackDistance"); J::WriteFloat(w, knockBackDistance);
}

void KnockBackCfg::ReadKeys(JsonFields& f) {
  knockBackType = f.Enum("knockBackType", KnockBackType::MoveBack);
  IsPenetrate = f.Bool("IsPenetrate", false);
  WorldSpaceAngleDegree = f.Float("WorldSpaceAngleDegree", 0);
  knockBackSpeed = f.Float("knockBackSpeed", 0);
  knockBackDistance = f.Float("knockBackDistance", 0);
}

// ---- HitCfg ----

HitCfg::HitCfg() : knockBackCfg(std::make_unique<KnockBackCfg>()) {}

void HitCfg::WriteKeys(JsonWriter& w) const {
  w.Key("TransformType").Int(int(TransformType));
  w.Key("CombatEffectID");
  J::ListToJson<int>(w, CombatEffectID ? &*CombatEffectID : nullptr, J::IntElementToJson);
  w.Key("isKnockback").Bool(isKnockback);
  w.Key("maxHurtCount").Int(maxHurtCount);
  w.Key("hitEffectPrefab"); J::WriteString(w, hitEffectPrefab);
  w.Key("hitLogicDelayTime"); J::WriteFloat(w, hitLogicDelayTime);
  w.Key("hitAnimation"); J::WriteString(w, hitAnimation);
  w.Key("hitPosition"); J::Vector3ToJson(w, hitPosition);
  w.Key("hitEuler"); J::Vector3ToJson(w, hitEuler);
  w.Key("hitScale"); J::Vector3ToJson(w, hitScale);
  w.Key("hitLifeTime"); J::WriteFloat(w, hitLifeTime);
  if (isKnockback) {
    w.Key("knockBackCfg");
    WriteRecord(w, knockBackCfg);
  }
}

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
    knockBackCfg = std::make_unique<KnockBackCfg>();
    f.Nested("knockBackCfg", *knockBackCfg);
  }
}

// ---- AreaCheckCfg ----

void WriteAreaKeys(JsonWriter& w, AreaType areaType, float radius, float angle, Vector2 rect, Vector2 center,
                   float euler) {
  w.Key("areaType").Int(int(areaType));
  w.Key("radius"); J::WriteFloat(w, radius);
  w.Key("angle"); J::WriteFloat(w, angle);
  w.Key("rect"); J::Vector2ToJson(w, rect);
  w.Key("center"); J::Vector2ToJson(w, center);
  w.Key("euler"); J::WriteFloat(w, euler);
}

void ReadAreaKeys(JsonFields& f, AreaType& areaType, float& radius, float& angle, Vector2& rect, Vector2& center,
                  float& euler) {
  areaType = f.Enum("areaType", AreaType::Target);
  radius = f.Float("radius", 0);
  angle = f.Float("angle", 0);
  rect = f.Vec2("rect");
  center = f.Vec2("center");
  euler = f.Float("euler", 0);
}

void AreaCheckCfg::WriteKeys(JsonWriter& w) const { WriteAreaKeys(w, areaType, radius, angle, rect, center, euler); }

void AreaCheckCfg::ReadKeys(JsonFields& f) { ReadAreaKeys(f, areaType, radius, angle, rect, center, euler); }

// ---- BuffCfg ----

void BuffCfg::WriteKeys(JsonWriter& w) const {
  w.Key("BuffID").Int(BuffID);
  w.Key("nodeTargetType").Int(int(nodeTargetType));
  w.Key("BuffParams");
  J::ListToJson<float>(w, &BuffParams, J::FloatElementToJson);
}

void BuffCfg::ReadKeys(JsonFields& f) {
  BuffID = f.Int("BuffID", 0);
  nodeTargetType = f.Enum("nodeTargetType", NodeTargetType::FromTargetType);
  BuffParams = WithPath("BuffParams", [&] {
    return J::JsonToList<float>(f.Find("BuffParams"), J::JsonToFloatElement);
  });
}

// ---- FxCreateRuleCfg ----

void FxCreateRuleCfg::WriteKeys(JsonWriter& w) const {
  w.Key("PrefabPath"); J::WriteString(w, PrefabPath);
  w.Key("TransformType").Int(int(TransformType));
  w.Key("LocalPosition"); J::Vector3ToJson(w, LocalPosition);
  w.Key("LocalEulerAngle"); J::WriteFloat(w, LocalEulerAngle);
  w.Key("LocalScale"); J::Vector3ToJson(w, LocalScale);
  w.Key("MaxLifeTime"); J::WriteFloat(w, MaxLifeTime);
}

void FxCreateRuleCfg::ReadKeys(JsonFields& f) {
  PrefabPath = f.String("PrefabPath", std::string());
  TransformType = f.Enum("TransformType", FxTransformType::World);
  LocalPosition = f.Vec3("LocalPosition");
  LocalEulerAngle = f.Float("LocalEulerAngle", 0);
  LocalScale = f.Vec3("LocalScale");
  MaxLifeTime = f.Float("MaxLifeTime", 3);
}

// ---- Conditions ----

void SkillCondition::WriteKeys(JsonWriter& w) const {
  w.Key("Type").Int(int(Type));
  w.Key("ID").Int(ID);
}

void SkillCondition::ReadKeys(JsonFields& f) {
  Type = f.Enum("Type", NodeConditionType::FlagID);
  ID = f.Int("ID", 0);
}

void SkillNodeConditions::WriteKeys(JsonWriter& w) const {
  w.Key("conditions").StartArray();
  for (const auto& c : conditions) {
    if (c)
      c->Serialize(w);
    else
      w.Null();
  }
  w.EndArray();
}

void SkillNodeConditions::ReadKeys(JsonFields& f) {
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
      conditions.push_back(std::move(c));
    });
  }
}

}  // namespace corvid::Skill
