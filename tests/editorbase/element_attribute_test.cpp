// Element attributes: colours, show conditions through dotted paths,
// reference paths, the type cache and the wire arc.
#include <gtest/gtest.h>

#include <cmath>

#include "EditorBase/element_attribute.h"
#include "EditorBase/utilities.h"
#include "platform/core/process_state.h"
#include "platform/render/graphics.h"
#include "skill/skill_display_config.h"

namespace corvid::Base {
namespace {

using namespace corvid::Skill;

// Two of four components are given, and the others become 0, alpha included. Reading past the
// stored values, as with index 7, gives 0 as well.
TEST(ElementAttributeTest, CustomColourPadsWithZero) {
  ElementAttribute a("Tint", UIType::_Color);
  a.CustomColorData = {1, 0.5f};
  EXPECT_EQ(a.CustomColor(), (Color{1, 0.5f, 0, 0}));
  EXPECT_EQ(a.SafeGetColorData(7), 0.0f);
}

TEST(ElementAttributeTest, ConditionsFollowDottedPaths) {
  RegisterSkillTypes();
  AttackCircleEvent attack;
  // The value refers to the local event and does not copy it, so the changes to maxHurtCount below
  // are seen through obj without building it again.
  DynamicValue obj = DynamicValue::Reference(TypeOf<AttackCircleEvent>(), &attack);
  ElemConditionAttribute c;
  // The three lists run in parallel: one index picks the path, the value to compare with and the
  // comparison. Here 3 > 0 fits and -1 > 0 does not.
  c.checkElementNames = {"hitCfg.maxHurtCount"};
  c.checkValues = {DynamicValue(0)};
  c.conditions = {ElemConditionType::Greater};
  attack.hitCfg->maxHurtCount = 3;
  EXPECT_TRUE(c.IsFitCondition(obj));
  attack.hitCfg->maxHurtCount = -1;
  EXPECT_FALSE(c.IsFitCondition(obj));
  EXPECT_FALSE(c.IsFitCondition(DynamicValue()));

  struct Case {
    std::string path;
    DynamicValue check;
    ElemConditionType condition;
    bool fits;
  };
  // These rows read the event's own default values. The two radius rows hold together only if the
  // radius is exactly 2, once against a float and once against an int. A path that leads nowhere
  // or ends at a record does not fit, and raises no error.
  const Case cases[] = {
      {"hitCfg.nothing", DynamicValue(0), ElemConditionType::Equal, false},   // a missing member
      {"hitCfg", DynamicValue(0), ElemConditionType::Equal, false},           // a record is not comparable
      {"radius", DynamicValue(2.0f), ElemConditionType::EGreater, true},
      {"radius", DynamicValue(2), ElemConditionType::ELess, true},            // a float against an int
      {"Time", DynamicValue(0.0f), ElemConditionType::Equal, true},           // a property
      {"areaType", DynamicValue::From(AreaType::Target), ElemConditionType::NotEqual, false},
      {"hitCfg.hitAnimation", DynamicValue("hit"), ElemConditionType::Equal, true},
  };
  for (const Case& k : cases) {
    ElemConditionAttribute one;
    one.checkElementNames = {k.path};
    one.checkValues = {k.check};
    one.conditions = {k.condition};
    EXPECT_EQ(one.IsFitCondition(obj), k.fits) << k.path;
  }
}

// A type whose static field starts a global path.
struct Holder {
  // The field is a pointer to a record, and paths step through it to the record's members. Being
  // static, it is reached through the type and needs no object.
  static inline std::unique_ptr<HitCfg> Shared = std::make_unique<HitCfg>();
  static void Reflect(RecordBuilder<Holder>& b) { b.Name("Test.Holder").StaticField("Shared", &Shared); }
};

TEST(ElementAttributeTest, ReferencePathsPlainAndGlobal) {
  RegisterSkillTypes();
  RegisterTypes<Holder>();
  // Registered types outlast this reset: the lookups below still find them.
  ResetProcessState();
  AttackCircleEvent attack;
  attack.hitCfg->hitLifeTime = 4;
  DynamicValue obj = DynamicValue::Reference(TypeOf<AttackCircleEvent>(), &attack);
  ElementReferenceAttribute r("Ref", UIType::_ReferenceListElement);
  // The index passed to GetReferenceFieldObj selects one of these paths. An empty path, an unknown
  // member and an index past the list, such as 9, all give an empty value.
  r.ReferenceFieldNames = {"hitCfg.hitLifeTime", "hitCfg.knockBackCfg", "", "missing.x"};
  EXPECT_EQ(r.GetReferenceFieldObj(obj, 0).As<float>(), 4.0f);
  EXPECT_EQ(r.GetReferenceFieldObj(obj, 1).RecordType(), TypeOf<KnockBackCfg>());
  EXPECT_TRUE(r.GetReferenceFieldObj(obj, 2).IsNone());
  EXPECT_TRUE(r.GetReferenceFieldObj(obj, 3).IsNone());
  EXPECT_TRUE(r.GetReferenceFieldObj(obj, 9).IsNone());

  Holder::Shared->maxHurtCount = 6;
  ElementReferenceAttribute g("Global", UIType::_Int);
  // A global path starts with a type's full name, which may itself contain dots: Test.Holder is
  // the type, Shared its static field and maxHurtCount the member. The object passed in plays no
  // part, so an empty one will do.
  g.IsGlobalReference = true;
  g.ReferenceFieldNames = {"Test.Holder.Shared.maxHurtCount", "Test.Holder.Nothing"};
  EXPECT_EQ(g.GetReferenceFieldObj(DynamicValue(), 0).As<int>(), 6);
  EXPECT_TRUE(g.GetReferenceFieldObj(DynamicValue(), 1).IsNone());
}

// Two types that claim one full name.
struct TwinA {
  static void Reflect(RecordBuilder<TwinA>& b) { b.Name("Test.Twin"); }
};
struct TwinB {
  static void Reflect(RecordBuilder<TwinB>& b) { b.Name("Test.Twin"); }
};

TEST(UtilitiesTest, TypeCacheAndWireArc) {
  RegisterSkillTypes();
  // The order of the arguments matters: the twin listed first is the one the shared name leads to.
  RegisterTypes<TwinA, TwinB>();
  ResetProcessState();
  EXPECT_EQ(Utilities::GetType("Test.Twin"), TypeOf<TwinA>());  // the first one listed
  EXPECT_EQ(Utilities::GetType("Skill.PlayFxEvent"), TypeOf<PlayFxEvent>());
  EXPECT_EQ(Utilities::GetType("Skill.Nothing"), nullptr);
  auto events = Utilities::GetAllTypesDerivedFrom<SkillDurationEventBase>();
  EXPECT_NE(std::find(events.begin(), events.end(), TypeOf<StiffEvent>()), events.end());
  // The list is filtered by the base asked for, so a registered event type outside that base must
  // not appear.
  EXPECT_EQ(std::find(events.begin(), events.end(), TypeOf<AttackCircleEvent>()), events.end());

  // Drops earlier draws, so that the count of one below belongs to this arc alone.
  Graphics::ClearDraws();
  // The arguments are centre, normal, start direction, angle, radius and colour. The start
  // direction has length 2 but counts only as a direction: the arc begins at (1, 0, 0) + 3 * (0,
  // 1, 0) = (1, 3, 0).
  Utilities::DrawWireArc({1, 0, 0}, {0, 0, 1}, {0, 2, 0}, 90, 3, Color{1, 0, 0, 1});
  ASSERT_EQ(Graphics::Draws().size(), 1u);
  const ProceduralDraw& d = Graphics::Draws().back();
  EXPECT_EQ(d.shader, "Hidden/DrawLine");
  EXPECT_EQ(d.topology, MeshTopology::LineStrip);
  EXPECT_EQ(d.color, (Color{1, 0, 0, 1}));
  // Sixty points of a line strip make 59 segments, and both ends of the arc are among the points.
  ASSERT_EQ(d.vertices.size(), 60u);
  // From (1, 3, 0) a quarter turn about z to (-2, 0, 0), every point at radius 3.
  EXPECT_NEAR(d.vertices.front().x, 1, 1e-5);
  EXPECT_NEAR(d.vertices.front().y, 3, 1e-5);
  EXPECT_NEAR(d.vertices.back().x, -2, 1e-5);
  EXPECT_NEAR(d.vertices.back().y, 0, 1e-5);
  for (const Vector3& p : d.vertices) EXPECT_NEAR(std::hypot(p.x - 1, p.y), 3, 1e-5);
  ResetProcessState();
}

}  // namespace
}  // namespace corvid::Base
