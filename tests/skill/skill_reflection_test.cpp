// The skill records as the reflection registry sees them: fields in key
// order, bases, properties that run the setters, owned records reached in
// place, and the Lua-table text written and read through the registry.
#include <gtest/gtest.h>

#include "formats/luatext/lua_file.h"
#include "platform/math/math.h"
#include "skill/skill_display_config.h"

namespace corvid::Skill {
namespace {

std::vector<std::string> OwnFieldNames(const TypeInfo* t) {
  std::vector<std::string> out;
  for (const FieldInfo& f : t->Fields())
    if (f.declaring_type == t) out.push_back(f.name);
  return out;
}

TEST(SkillReflectionTest, RecordsAreKnownByNameWithTheirFieldsAndBases) {
  RegisterSkillTypes();
  const TypeInfo* attack = TypeRegistry::Instance().FindByFullName("Skill.AttackCircleEvent");
  ASSERT_EQ(attack, TypeOf<AttackCircleEvent>());
  EXPECT_EQ(attack->Base(), TypeOf<SkillEventBase>());
  EXPECT_TRUE(attack->IsSubclassOf(TypeOf<SkillCfgBase>()));
  EXPECT_EQ(OwnFieldNames(TypeOf<HitCfg>()),
            (std::vector<std::string>{"TransformType", "CombatEffectID", "isKnockback", "maxHurtCount",
                                      "hitEffectPrefab", "hitLogicDelayTime", "hitAnimation", "hitPosition",
                                      "hitEuler", "hitScale", "hitLifeTime", "knockBackCfg"}));
  // Inherited members come first and reach the base part.
  EXPECT_EQ(attack->Fields().front().name, "Name");
  ASSERT_NE(attack->FindProperty("Time"), nullptr);
  ASSERT_NE(attack->FindMethod("OnAreaTypeChange"), nullptr);
  auto derived = TypeRegistry::Instance().TypesDerivedFrom(TypeOf<SkillEventBase>());
  EXPECT_NE(std::find(derived.begin(), derived.end(), TypeOf<StiffEvent>()), derived.end());
}

TEST(SkillReflectionTest, MembersAreReachedInPlace) {
  RegisterSkillTypes();
  LocalSkillDisplayConfig display;
  display.AddEvent(std::make_unique<AttackCircleEvent>());
  display.AddEvent(std::make_unique<PlayAnimationEvent>());
  DynamicValue root = DynamicValue::Reference(TypeOf<LocalSkillDisplayConfig>(), &display);

  // The event list holds owned records; an element is a reference to the
  // event as its own type, and so is an owned nested record.
  const FieldInfo* events = TypeOf<LocalSkillDisplayConfig>()->FindField("Events");
  ASSERT_NE(events, nullptr);
  DynamicValue first = events->type->GetElement(events->Address(&display), 0);
  EXPECT_EQ(first.RecordType(), TypeOf<AttackCircleEvent>());
  DynamicValue hit = first.GetMember("hitCfg");
  hit.SetMember("maxHurtCount", DynamicValue(3));
  EXPECT_EQ(static_cast<AttackCircleEvent&>(*display.Events[0]).hitCfg->maxHurtCount, 3);
  EXPECT_TRUE(hit.IsSameObject(first.GetMember("hitCfg")));

  // A property runs the event's own setter: an animation moves as a whole.
  auto& anim = static_cast<PlayAnimationEvent&>(*display.Events[1]);
  anim.Duration = 0.5f;
  DynamicValue second = events->type->GetElement(events->Address(&display), 1);
  second.SetMember("EndTime", DynamicValue(2.0f));
  EXPECT_EQ(anim.Time(), 1.5f);
  EXPECT_EQ(second.GetMember("Name").IsNone(), true);
  second.SetMember("Name", DynamicValue("swing"));
  EXPECT_EQ(anim.Name, "swing");
  EXPECT_THROW(second.SetMember("Duration", DynamicValue(1)), CastError);  // an int is not a float

  // Taking an element out hands its ownership to the value; putting it back
  // hands it to the list again, without a copy.
  DynamicValue taken = events->type->TakeElement(events->Address(&display), 0);
  EXPECT_TRUE(taken.OwnsObject());
  EXPECT_EQ(display.Events.size(), 1u);
  events->type->InsertElement(events->Address(&display), 1, taken);
  EXPECT_FALSE(taken.OwnsObject());
  ASSERT_EQ(display.Events.size(), 2u);
  EXPECT_EQ(taken.RecordData(), static_cast<void*>(display.Events[1].get()));
  // A reference to a record owned elsewhere cannot be stored in an owner.
  EXPECT_THROW(events->type->InsertElement(events->Address(&display), 0, second), CastError);
  (void)root;
}

TEST(SkillReflectionTest, LuaTextWritesAndReadsRecordsThroughTheRegistry) {
  RegisterSkillTypes();
  HitCfg hit;
  hit.isKnockback = true;
  hit.knockBackCfg->knockBackSpeed = 12;
  hit.CombatEffectID = std::vector<int>{7};
  hit.hitEffectPrefab.reset();
  std::string text = LuaFile::SaveTo(hit);
  EXPECT_NE(text.find("[\"hitEffectPrefab\"] = nil,"), std::string::npos);
  EXPECT_NE(text.find("[\"hitScale\"] = Vector3(1, 1, 1),"), std::string::npos);
  EXPECT_NE(text.find("    [\"knockBackSpeed\"] = 12,"), std::string::npos);

  LuaTextReader reader(text);
  DynamicValue back = reader.Read(TypeOf<HitCfg>());
  ASSERT_EQ(back.RecordType(), TypeOf<HitCfg>());
  const HitCfg& h = back.AsRecord<HitCfg>();
  EXPECT_FALSE(h.hitEffectPrefab.has_value());
  ASSERT_TRUE(h.CombatEffectID.has_value());
  EXPECT_EQ(*h.CombatEffectID, std::vector<int>{7});
  ASSERT_NE(h.knockBackCfg, nullptr);
  EXPECT_EQ(h.knockBackCfg->knockBackSpeed, 12);
  EXPECT_EQ(LuaFile::SaveTo(h), text);

  // A polymorphic list is written with each element's own fields; an abstract
  // element type cannot be read back.
  LocalSkillDisplayConfig display;
  display.AddEvent(std::make_unique<PlaySoundEvent>())->Name = "s";
  text = LuaFile::SaveTo(display);
  EXPECT_NE(text.find("[\"AudioAssetPath\"] = nil,"), std::string::npos);
  LuaTextReader abstract(text);
  EXPECT_THROW(abstract.Read(TypeOf<LocalSkillDisplayConfig>()), LuaTextError);
}

}  // namespace
}  // namespace corvid::Skill
