// Skill display files: defaults, key order, round trips and bad input.
#include <gtest/gtest.h>

#include <string>

#include "platform/data/json_document.h"
#include "platform/core/log.h"
#include "skill/skill_display_config.h"

namespace corvid::Skill {
namespace {

// Compact text of any JSON text, for comparing documents.
std::string Canonical(const std::string& text) { return JsonDocument::Parse(text).Root().ToString(); }

// Each test runs with a LocalSkillSystemSetting registered in the shared
// SkillSystemSetting::Instance, and TearDown clears it so that nothing carries over to the next
// test. Event records look at that setting while they are being constructed: without one, a
// StiffEvent has no Condition and writes no such key. Events must therefore be built inside the
// test body, after SetUp, and not as members of the fixture.
class SkillConfigTest : public ::testing::Test {
 protected:
  void SetUp() override { LocalSkillSystemSetting::Create(); }
  void TearDown() override { SkillSystemSetting::Instance.reset(); }
  static std::unique_ptr<LocalSkillDisplayConfig> Read(const std::string& text) { return ReadSkillDisplay(text); }
  // Returns the display's single event as a T. The reference points into d, so the display must
  // outlive it. On an empty list at(0) throws, which ends the test there, since the size check
  // above it only records a failure and goes on.
  template <class T>
  static T& Only(LocalSkillDisplayConfig& d) {
    EXPECT_EQ(d.Events.size(), 1u);
    auto* e = dynamic_cast<T*>(d.Events.at(0).get());
    EXPECT_NE(e, nullptr);
    return *e;
  }
};

// There are two sets of defaults. Keys absent from a file take the Missing defaults, while an
// object built in code starts with the New ones: the preview time is 5 against 3, the maximum
// distance 600 against 0, and the owner "" against null. The written texts are compared as whole
// strings, so key order and number format are pinned too.
TEST_F(SkillConfigTest, EmptyObjectReadsMissingDefaultsInKeyOrder) {
  auto d = Read("{}");
  EXPECT_EQ(d->SkillPreviewTime, 5.0f);
  EXPECT_EQ(d->AttackMinDistance, 0.0f);
  EXPECT_EQ(d->AttackMaxDistance, 600.0f);
  EXPECT_TRUE(d->Events.empty());
  EXPECT_EQ(d->SelectTargetType, LocalSkillDisplayConfig::TargetType::Enemy);
  EXPECT_EQ(WriteSkillDisplay(*d, 0),
            R"({"SkillOwnerPrefab":"","SkillPreviewTime":5.0,"AttackMinDistance":0.0,"AttackMaxDistance":600.0,)"
            R"("Events":[],"SelectTargetType":0})");
  LocalSkillDisplayConfig fresh;
  EXPECT_EQ(WriteSkillDisplay(fresh, 0),
            R"({"SkillOwnerPrefab":null,"SkillPreviewTime":3.0,"AttackMinDistance":0.0,"AttackMaxDistance":0.0,)"
            R"("Events":[],"SelectTargetType":0})");
  // The position appears in neither written text above, so its default can only be checked on the
  // object.
  EXPECT_EQ(fresh.SelectPosition, Vector3(5, 0, 0));
}

// The bound counts bytes of text, not content. Spaces after the closing brace are legal JSON, so
// the padded text stays a valid document and its length alone decides: 33554432 bytes are read,
// and one more space makes the 33554433 named in the message.
TEST_F(SkillConfigTest, ATextPastTheBoundIsRefusedUnparsed) {
  std::string text = "{}";
  text.resize(kMaxSkillDisplayBytes, ' ');
  EXPECT_NE(Read(text), nullptr);  // at the bound: read
  text.push_back(' ');
  try {
    Read(text);
    // Reached only if Read returns normally. An exception of another type is not caught here and
    // fails the test through the framework.
    ADD_FAILURE() << "a text past the bound was read";
  } catch (const SkillFormatError& e) {
    EXPECT_NE(std::string(e.what()).find("33554433 bytes; a skill display holds at most 33554432 (32 MiB)"),
              std::string::npos)
        << e.what();
  }
}

// Checks reading, writing and building in code against one example. Because the comparison is
// between strings, the example must list its keys in the order the writer uses; Canonical only
// removes the spacing. The null Name and the empty AnimatorName must also stay distinct through
// the round trip.
TEST_F(SkillConfigTest, ADisplayWithOneAnimationEventRoundTrips) {
  const std::string example =
      R"({"SkillOwnerPrefab": null, "SkillPreviewTime": 3.0, "AttackMinDistance": 0.0, "AttackMaxDistance": 0.0, )"
      R"("Events": [{"AnimatorName": "", "AnimationName": "hit", "Duration": 0.8, "CurationType": "PlayAnimationEvent", )"
      R"("Name": null, "Time": 0.1, "Enable": true, "Condition": {"conditions": []}}], "SelectTargetType": 0})";
  auto d = Read(example);
  auto& e = Only<PlayAnimationEvent>(*d);
  EXPECT_EQ(e.AnimationName, "hit");
  EXPECT_EQ(e.AnimatorName, "");
  EXPECT_FALSE(e.Name.has_value());
  EXPECT_EQ(e.Time(), 0.1f);
  EXPECT_EQ(e.Duration, 0.8f);
  // Reading also links the event back to its display. That pointer does not own anything, so it is
  // good only while d lives.
  EXPECT_EQ(e.ParentConfig, d.get());
  EXPECT_FALSE(d->SkillOwnerPrefab.has_value());
  EXPECT_EQ(WriteSkillDisplay(*d, 0), Canonical(example));

  // The same display built in code writes the same text.
  LocalSkillDisplayConfig built;
  // Name, Enable and Condition are left untouched, so the match below also proves that their New
  // values are written as null, true and an empty conditions list.
  auto anim = std::make_unique<PlayAnimationEvent>();
  anim->AnimatorName = "";
  anim->AnimationName = "hit";
  anim->SetTime(0.1f);
  anim->Duration = 0.8f;
  // Ownership moves to the display here, and anim is null afterwards.
  built.AddEvent(std::move(anim));
  EXPECT_EQ(WriteSkillDisplay(built, 0), Canonical(example));
}

// Whether a negative start is clamped depends on the event type: the same -2 becomes 0 for
// PlayFxEvent and stays -2 for AttackCircleEvent. The clamped event keeps its full 0.5 s duration;
// the two seconds cut from the start are not taken off it.
TEST_F(SkillConfigTest, EventTimesGoThroughTheirSetters) {
  auto d = Read(R"({"Events":[{"CurationType":"PlayFxEvent","Time":-2,"Duration":0.5},)"
                R"({"CurationType":"AttackCircleEvent","Time":-2}]})");
  ASSERT_EQ(d->Events.size(), 2u);
  EXPECT_EQ(d->Events[0]->Time(), 0.0f);
  EXPECT_EQ(static_cast<PlayFxEvent&>(*d->Events[0]).Duration, 0.5f);  // stored as read
  EXPECT_EQ(d->Events[1]->Time(), -2.0f);
}

// Both sets of defaults meet in one read. The file asks for an explosion but gives no destroyCfg,
// so the record is created with its New values, such as an FxLifeTime of 3. The bullet's own keys
// are missing from an object that is present, so they take the Missing defaults, such as a
// bulletFxScale of zero.
TEST_F(SkillConfigTest, BulletExplosionWithoutItsRecordGetsNewDefaults) {
  auto d = Read(R"({"Events":[{"CurationType":"CreateBulletEvent","_Type":0,"BulletCfg":{"destroyEvent":1}}]})");
  auto& e = Only<CreateBulletEvent>(*d);
  auto* cfg = dynamic_cast<FollowTargetBulletCfg*>(e.BulletCfg.get());
  ASSERT_NE(cfg, nullptr);
  // The bullet record points back to the event that holds it, so the address must be that of the
  // event inside the display.
  EXPECT_EQ(cfg->bindBulletEvent, &e);
  EXPECT_EQ(cfg->destroyEvent, BulletCfgBase::DestroyEvent::Explosion);
  auto* boom = dynamic_cast<DestroyExplosionCfg*>(cfg->destroyCfg.get());
  ASSERT_NE(boom, nullptr);
  EXPECT_EQ(boom->FxLifeTime, 3.0f);
  EXPECT_EQ(boom->explosionFxScale, Vector3(1, 1, 1));
  EXPECT_EQ(boom->areaCfg->areaType, AreaType::Circle);
  EXPECT_EQ(boom->areaCfg->radius, 2.0f);
  EXPECT_EQ(boom->hitCfg->hitAnimation, "hit");
  // Missing bullet keys read their Missing defaults.
  EXPECT_EQ(cfg->MaxLifeTime, 0.0f);
  EXPECT_EQ(cfg->bornSpeed, 1.0f);
  EXPECT_EQ(cfg->bulletFxScale, Vector3(0, 0, 0));

  // A destroy value other than 1 keeps the record it has; absent means None.
  auto directional = Read(R"({"Events":[{"CurationType":"CreateBulletEvent","_Type":1,"BulletCfg":)"
                          R"({"destroyEvent":1,"destroyCfg":{"FxLifeTime":7}}}]})");
  // _Type picks the class of the bullet record: 0 gave FollowTargetBulletCfg above, and 1 gives
  // DirectionalBulletCfg here.
  auto& bullet = static_cast<CreateBulletEvent&>(*directional->Events[0]);
  auto* dcfg = dynamic_cast<DirectionalBulletCfg*>(bullet.BulletCfg.get());
  ASSERT_NE(dcfg, nullptr);
  EXPECT_EQ(static_cast<DestroyExplosionCfg&>(*dcfg->destroyCfg).FxLifeTime, 7.0f);
  EXPECT_EQ(dcfg->curve->length(), 0u);  // missing curve: no keys
  // The next two reads go into the same record, one after the other, so each starts from what the
  // last one left. The 5 is stored as it stands, whereas an unlisted _Type raises an error.
  JsonDocument again = JsonDocument::Parse(R"({"destroyEvent":5})");
  dcfg->Deserialize(again.Root());
  EXPECT_EQ(int(dcfg->destroyEvent), 5);
  EXPECT_NE(dcfg->destroyCfg, nullptr);
  JsonDocument none = JsonDocument::Parse("{}");
  dcfg->Deserialize(none.Root());
  EXPECT_EQ(dcfg->destroyEvent, BulletCfgBase::DestroyEvent::None);
  // A destroyCfg that is present does not mean the bullet explodes: the record outlives the change
  // to None, so code has to look at destroyEvent.
  EXPECT_NE(dcfg->destroyCfg, nullptr);
}

// An event written as just its type is not the same as a freshly built one. A PlayFxEvent that
// omits LocalScale gets scale 0, not 1, and an AttackCircleEvent that omits its radius gets 0, not
// 2.
TEST_F(SkillConfigTest, NewAndMissingDefaultsDiffer) {
  PlayFxEvent fresh;
  EXPECT_EQ(fresh.LocalScale, Vector3(1, 1, 1));
  auto d = Read(R"({"Events":[{"CurationType":"PlayFxEvent"},{"CurationType":"PlayMoveEvent"},)"
                R"({"CurationType":"PlaySoundEvent"},{"CurationType":"AttackCircleEvent"}]})");
  auto& fx = static_cast<PlayFxEvent&>(*d->Events[0]);
  EXPECT_EQ(fx.LocalScale, Vector3(0, 0, 0));
  EXPECT_EQ(fx.PrefabPath, "");
  // Name is optional, so this asserts that it holds an empty string, which differs from the null a
  // new event writes.
  EXPECT_EQ(fx.Name, "");
  auto& move = static_cast<PlayMoveEvent&>(*d->Events[1]);
  EXPECT_EQ(move.Distance, 0.0f);
  // Missing defaults are set per key and are not uniformly zero: the distance falls to 0, but the
  // speed is still 5.
  EXPECT_EQ(move.BeginMoveSpeed, 5.0f);
  // The missing curve is present but has no keys. The New curve below does have a shape, giving
  // 0.5 at 0.5.
  ASSERT_TRUE(move.curve.has_value());
  EXPECT_EQ(move.curve->length(), 0u);
  PlayMoveEvent newMove;
  EXPECT_EQ(newMove.Distance, 20.0f);
  EXPECT_NEAR(newMove.curve->Evaluate(0.5f), 0.5f, 1e-6f);
  // Missing strings do not all read as "": this path stays null, while PrefabPath above becomes
  // empty.
  EXPECT_FALSE(static_cast<PlaySoundEvent&>(*d->Events[2]).AudioAssetPath.has_value());
  auto& attack = static_cast<AttackCircleEvent&>(*d->Events[3]);
  EXPECT_EQ(attack.radius, 0.0f);
  EXPECT_EQ(attack.rect, Vector2(0, 0));
  EXPECT_EQ(attack.hitCfg->ParentConfig, &attack);
  EXPECT_EQ(attack.hitCfg->hitAnimation, "hit");  // no "hitCfg" object: keeps its New values
  EXPECT_EQ(attack.FxCfg->MaxLifeTime, 3.0f);
  AttackCircleEvent newAttack;
  EXPECT_EQ(newAttack.radius, 2.0f);
  EXPECT_EQ(newAttack.angle, 120.0f);
}

// The isKnockback switch governs both directions. The odd speed of 99 serves as a marker: it
// survives the read with the switch off although the file says 1, and it is gone after the read
// with the switch on, which shows that the record is replaced and not merged.
TEST_F(SkillConfigTest, KnockBackIsWrittenAndReadOnlyWhenSwitchedOn) {
  HitCfg hit;
  hit.knockBackCfg->knockBackSpeed = 99;
  EXPECT_EQ(hit.ToJsonText().find("knockBackCfg"), std::string::npos);
  JsonDocument off = JsonDocument::Parse(R"({"isKnockback":false,"knockBackCfg":{"knockBackSpeed":1}})");
  hit.Deserialize(off.Root());
  EXPECT_EQ(hit.knockBackCfg->knockBackSpeed, 99.0f);
  JsonDocument on = JsonDocument::Parse(R"({"isKnockback":true,"knockBackCfg":{"knockBackDistance":4}})");
  hit.Deserialize(on.Root());
  EXPECT_EQ(hit.knockBackCfg->knockBackSpeed, 0.0f);  // a new record read with Missing defaults
  EXPECT_EQ(hit.knockBackCfg->knockBackDistance, 4.0f);
  // Pins where the record stands in the key order, directly after hitLifeTime.
  EXPECT_NE(hit.ToJsonText().find(R"("hitLifeTime":10.0,"knockBackCfg":{"knockBackType":0)"), std::string::npos);
}

// Vectors are read leniently as a whole but strictly by component. An object with only X gives (2,
// 0, 0), and a value that is no object gives zero without an error, so a LocalScale of 7 is not
// (7, 7, 7). A component of the wrong type does raise, as the bad-input test shows.
TEST_F(SkillConfigTest, ValueEncodings) {
  auto d = Read(R"({"Events":[{"CurationType":"PlayFxEvent","LocalPosition":{"X":2},"LocalScale":7,)"
                R"("LocalEulerAngle":[1,2,3]}]})");
  auto& fx = static_cast<PlayFxEvent&>(*d->Events[0]);
  EXPECT_EQ(fx.LocalPosition, Vector3(2, 0, 0));
  EXPECT_EQ(fx.LocalScale, Vector3(0, 0, 0));
  EXPECT_EQ(fx.LocalEulerAngle, Vector3(0, 0, 0));

  JsonWriter w;
  JsonStreamWork::ColorToJson(w, Color(1, 0.5f, 0, 1));
  EXPECT_EQ(w.Take(), R"({"type":"Color","R":1.0,"G":0.5,"B":0.0,"A":1.0})");
  // The "type" tag is written but not needed for reading. The missing alpha reads as 0, so this
  // colour is fully transparent.
  JsonDocument c = JsonDocument::Parse(R"({"R":1})");
  EXPECT_EQ(JsonStreamWork::JsonToColor(c.Root()), Color(1, 0, 0, 0));
  JsonWriter vi;
  JsonStreamWork::Vector3IntToJson(vi, {1, -2, 3});
  JsonDocument vd = JsonDocument::Parse(vi.Take());
  EXPECT_EQ(JsonStreamWork::JsonToVector3Int(vd.Root()), Vector3Int(1, -2, 3));
  // A null curve still writes its type tag, but no KeyFrames or wrap modes.
  JsonWriter nullCurve;
  JsonStreamWork::CurveToJson(nullCurve, nullptr);
  EXPECT_EQ(nullCurve.Take(), R"({"type":"AnimationCurve"})");

  // Curve keys: every field, in order; non-object elements skipped; sorted.
  JsonDocument curve = JsonDocument::Parse(
      R"({"KeyFrames":[{"time":1,"value":2,"inTangent":3,"outTangent":4,"tangentMode":5,"inWeight":0.25,)"
      R"("outWeight":0.5,"weightedMode":3}, 7, {"time":0.5}],"preWrapMode":2,"postWrapMode":8})");
  // The bare 7 is dropped, leaving two keys. The key at 0.5 stands last in the file but comes
  // first after sorting, so ac[0] holds the zero defaults and ac[1] the fully written key.
  AnimationCurve ac = JsonStreamWork::JsonToCurve(curve.Root());
  ASSERT_EQ(ac.length(), 2u);
  EXPECT_EQ(ac[0].time, 0.5f);
  EXPECT_EQ(ac[0].inWeight, 0.0f);  // missing key fields are 0
  EXPECT_EQ(ac[0].weightedMode, WeightedMode::None);
  EXPECT_EQ(ac[1].tangentMode, 5);
  EXPECT_EQ(ac[1].weightedMode, WeightedMode::Both);
  EXPECT_EQ(ac.preWrapMode, WrapMode::Loop);
  EXPECT_EQ(ac.postWrapMode, WrapMode::ClampForever);
  JsonWriter cw;
  JsonStreamWork::CurveToJson(cw, &ac);
  // Writing normalises the curve: keys come out in time order, and fields the file left out are
  // spelled out as zeros.
  EXPECT_EQ(cw.Take(),
            R"({"type":"AnimationCurve","KeyFrames":[{"time":0.5,"value":0.0,"inTangent":0.0,"outTangent":0.0,)"
            R"("tangentMode":0,"inWeight":0.0,"outWeight":0.0,"weightedMode":0},{"time":1.0,"value":2.0,)"
            R"("inTangent":3.0,"outTangent":4.0,"tangentMode":5,"inWeight":0.25,"outWeight":0.5,"weightedMode":3}],)"
            R"("preWrapMode":2,"postWrapMode":8})");
}

TEST_F(SkillConfigTest, EveryEventTypeRoundTrips) {
  LocalSkillDisplayConfig d;
  d.SkillOwnerPrefab = "Actors/Hero";
  d.SkillPreviewTime = 2.5f;
  d.AttackMaxDistance = 12;
  d.SelectTargetType = LocalSkillDisplayConfig::TargetType::Position;
  // The order matters: the code below reaches the events by position with unchecked casts, so
  // Events[6] must be the AddBuffEvent and Events[7] the AttackCircleEvent.
  const char* names[] = {"CreateBulletEvent", "PlayFxEvent",    "StiffEvent",   "PlayAnimationEvent",
                         "PlaySoundEvent",    "PlayMoveEvent", "AddBuffEvent", "AttackCircleEvent"};
  for (const char* n : names) {
    // Creating an event does not add it to the display; that takes the AddEvent call, and the
    // count of eight after the round trip confirms it.
    auto e = d.CreateSkillEvent(n);
    ASSERT_NE(e, nullptr) << n;
    EXPECT_EQ(e->CurationType(), n);
    e->Name = std::string("event ") + n;
    e->SetTime(0.25f);
    d.AddEvent(std::move(e));
  }
  // Type names are matched with case, and an unknown one yields null instead of an exception.
  EXPECT_EQ(d.CreateSkillEvent("playfxevent"), nullptr);
  auto& bullet = static_cast<CreateBulletEvent&>(*d.Events[0]);
  // The unchecked cast to DirectionalBulletCfg below relies on this call having put the record for
  // type 1 into BulletCfg. _Type is then set to agree with it, because the reader chooses the
  // record's class from the written value.
  bullet.OnBulletTypeChange(1);
  bullet._Type = BulletType::DirectionalBullet;
  bullet.BulletCfg->OnDestroyEventChange(1);
  bullet.BulletCfg->destroyEvent = BulletCfgBase::DestroyEvent::Explosion;
  static_cast<DirectionalBulletCfg&>(*bullet.BulletCfg).ColliderST = {1, 2, 3, 4};
  auto& fx = static_cast<PlayFxEvent&>(*d.Events[1]);
  fx.LocalEulerAngle = {0, 0, 45};
  fx.TransformType = FxTransformType::FromAttackDir;
  d.Events[2]->SetEnable(false);
  auto& buff = static_cast<AddBuffEvent&>(*d.Events[6]);
  buff.buffCfg->BuffParams = {1.5f, -2};
  buff.buffCfg->BuffID = 42;
  buff.Condition->conditions.push_back(std::make_unique<SkillCondition>());
  buff.Condition->conditions.back()->ID = 9;
  auto& attack = static_cast<AttackCircleEvent&>(*d.Events[7]);
  attack.hitCfg->CombatEffectID = std::vector<int>{3, 4};
  // Without this switch the knockBackType set next would not be written, and the check after the
  // round trip would fail.
  attack.hitCfg->isKnockback = true;
  attack.hitCfg->knockBackCfg->knockBackType = KnockBackCfg::KnockBackType::ByWorldSpaceAngle;
  attack.areaType = AreaType::Sector;

  // Null combat-effect lists come back as empty ones; after that the text is a fixed point.
  std::string text = WriteSkillDisplay(d, 2);
  auto back = Read(text);
  std::string again = WriteSkillDisplay(*back, 2);
  std::string expected = text;
  // The 22 is the length of the searched text: 16 for the quoted key, 2 for the colon and space, 4
  // for null. Each replacement removes one match and adds none, so the loop ends.
  for (size_t at; (at = expected.find("\"CombatEffectID\": null")) != std::string::npos;)
    expected.replace(at, 22, "\"CombatEffectID\": []");
  EXPECT_EQ(again, expected);
  ASSERT_EQ(back->Events.size(), 8u);
  EXPECT_FALSE(back->Events[2]->Enable());
  EXPECT_EQ(static_cast<AddBuffEvent&>(*back->Events[6]).Condition->Count(), 1);
  EXPECT_EQ((*static_cast<AddBuffEvent&>(*back->Events[6]).Condition)[0].ID, 9);
  auto& backAttack = static_cast<AttackCircleEvent&>(*back->Events[7]);
  EXPECT_EQ(backAttack.hitCfg->knockBackCfg->knockBackType, KnockBackCfg::KnockBackType::ByWorldSpaceAngle);
  EXPECT_EQ(*backAttack.hitCfg->CombatEffectID, (std::vector<int>{3, 4}));
  auto& backBullet = static_cast<CreateBulletEvent&>(*back->Events[0]);
  EXPECT_EQ(static_cast<DirectionalBulletCfg&>(*backBullet.BulletCfg).ColliderST, Vector4(1, 2, 3, 4));

  // A null combat-effect list reads back as an empty list.
  HitCfg hit;
  EXPECT_NE(hit.ToJsonText().find(R"("CombatEffectID":null)"), std::string::npos);
  HitCfg read;
  JsonDocument doc = JsonDocument::Parse(hit.ToJsonText());
  read.Deserialize(doc.Root());
  ASSERT_TRUE(read.CombatEffectID.has_value());
  EXPECT_TRUE(read.CombatEffectID->empty());
}

// The setting is consulted when an event is constructed, so the order of the steps is the point:
// the fixture's setting is removed before the first event is built, and a new one is registered
// before the second.
TEST_F(SkillConfigTest, ConditionsFollowTheRegisteredSetting) {
  SkillSystemSetting::Instance.reset();
  StiffEvent bare;
  EXPECT_EQ(bare.Condition, nullptr);
  EXPECT_EQ(bare.ToJsonText().find("Condition"), std::string::npos);
  LocalSkillSystemSetting::Create();
  StiffEvent with;
  ASSERT_NE(with.Condition, nullptr);
  EXPECT_EQ(with.Condition->ParentConfig, &with);
  // A "Condition" that is not an object leaves the record as it is.
  JsonDocument doc = JsonDocument::Parse(R"({"Condition":[1]})");
  // The wrong type is ignored at this level only. Inside a proper Condition object, an element of
  // "conditions" that is not an object raises an error.
  with.Deserialize(doc.Root());
  EXPECT_EQ(with.Condition->Count(), 0);
}

// Of the eight elements only the last becomes an event, so it ends up at index 0: positions in
// Events need not match positions in the file. The first five, which have no usable type, are
// passed over without an error in the log, while FlyEvent and 5 are each logged. The unknown
// top-level key is ignored.
TEST_F(SkillConfigTest, UnknownAndMalformedElementsAreSkipped) {
  // Must exist before the read, since it collects what is logged during it.
  LogCapture log;
  auto d = Read(R"({"Events":[1,"x",{"Time":1},{"CurationType":""},{"CurationType":null},)"
                R"({"CurationType":"FlyEvent"},{"CurationType":5},{"CurationType":"StiffEvent"}],"Unknown":true})");
  ASSERT_EQ(d->Events.size(), 1u);
  EXPECT_EQ(d->Events[0]->CurationType(), "StiffEvent");
  // A type that is a number is an unknown type too, and the read goes on.
  EXPECT_EQ(log.Texts(LogLevel::Error),
            (std::vector<std::string>{"DeserializeObject Error: FlyEvent is a unknown skill event type.",
                                      "DeserializeObject Error: 5 is a unknown skill event type."}));
  // An Events value that is not an array counts as no events and does not raise, unlike the
  // KeyFrames of a curve.
  EXPECT_TRUE(Read(R"({"Events":{"CurationType":"StiffEvent"}})")->Events.empty());
  EXPECT_TRUE(Read(R"({"Events":null})")->Events.empty());
}

// Each message is compared in full, including the path from the root to the offending value. Null
// is not the same as absent: a Time of null raises, while a missing Time takes its default. When
// the root itself is wrong there is no path to give.
TEST_F(SkillConfigTest, BadInputRaisesNamingWhatAndWhere) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {R"({"SkillPreviewTime":"long"})", "SkillPreviewTime: expected a number, found a string"},
      {R"({"SkillOwnerPrefab":3})", "SkillOwnerPrefab: expected a string, found a number"},
      {R"({"SelectTargetType":1.5})", "SelectTargetType: number 1.5 is not a 32-bit integer"},
      {R"({"AttackMaxDistance":1e300})", "AttackMaxDistance: number 1e300 is out of range for a float"},
      {R"({"Events":[{"CurationType":"StiffEvent"},{"CurationType":"PlayFxEvent","LocalScale":{"X":"a"}}]})",
       "Events[1].LocalScale.X: expected a number, found a string"},
      {R"({"Events":[{"CurationType":"CreateBulletEvent","_Type":2}]})",
       "Events[0]._Type: bullet type 2 is neither 0 (FollowTargetBullet) nor 1 (DirectionalBullet)"},
      {R"({"Events":[{"CurationType":"CreateBulletEvent","_Type":-1}]})",
       "Events[0]._Type: bullet type -1 is neither 0 (FollowTargetBullet) nor 1 (DirectionalBullet)"},
      {R"({"Events":[{"CurationType":"PlayMoveEvent","curve":{"KeyFrames":{}}}]})",
       "Events[0].curve.KeyFrames: expected an array, found an object"},
      {R"({"Events":[{"CurationType":"PlayMoveEvent","curve":{"KeyFrames":[{"time":true}]}}]})",
       "Events[0].curve.KeyFrames[0].time: expected a number, found a boolean"},
      {R"({"Events":[{"CurationType":"StiffEvent","Condition":{"conditions":[3]}}]})",
       "Events[0].Condition.conditions[0]: a condition must be an object, found a number"},
      {R"({"Events":[{"CurationType":"AttackCircleEvent","hitCfg":{"CombatEffectID":[1,"2"]}}]})",
       "Events[0].hitCfg.CombatEffectID[1]: expected an integer, found a string"},
      {R"({"Events":[{"CurationType":"AddBuffEvent","buffCfg":{"BuffParams":5}}]})",
       "Events[0].buffCfg.BuffParams: expected an array, found a number"},
      {R"({"Events":[{"CurationType":"StiffEvent","Enable":1}]})", "Events[0].Enable: expected true or false, found a number"},
      {R"({"Events":[{"CurationType":"StiffEvent","Time":null}]})", "Events[0].Time: expected a number, found null"},
      {R"([1,2])", "a skill display must be a JSON object, found an array"},
  };
  for (const Case& c : cases) {
    try {
      Read(c.text);
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const SkillFormatError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.text;
    }
  }
  // Text that is not JSON at all raises the parser's own exception type, so a caller that wants to
  // handle every bad file has to expect both.
  EXPECT_THROW(Read("{\"Events\": ["), JsonParseError);
  EXPECT_THROW(Read("not json"), JsonParseError);
  // The records keep what they had read until the failure.
  LocalSkillDisplayConfig d;
  JsonDocument doc = JsonDocument::Parse(R"({"SkillPreviewTime":9,"AttackMaxDistance":"far"})");
  // There is no rollback. Keys are read in turn, so the 9 is already stored when "far" fails, and
  // a caller that catches the error holds a half-read record.
  EXPECT_THROW(d.Deserialize(doc.Root()), SkillFormatError);
  EXPECT_EQ(d.SkillPreviewTime, 9.0f);
}

// JSON has no number for infinity, so the writer uses the string "Infinity", and an ordinary float
// member accepts it back.
TEST_F(SkillConfigTest, NonFiniteFloatsRoundTripAsStrings) {
  LocalSkillDisplayConfig d;
  d.AttackMaxDistance = std::numeric_limits<float>::infinity();
  std::string text = d.ToJsonText();
  EXPECT_NE(text.find(R"("AttackMaxDistance":"Infinity")"), std::string::npos);
  LocalSkillDisplayConfig back;
  JsonDocument doc = JsonDocument::Parse(text);
  back.Deserialize(doc.Root());
  EXPECT_TRUE(std::isinf(back.AttackMaxDistance));
  // No object: nothing changes.
  back.Deserialize(JsonView());
  EXPECT_TRUE(std::isinf(back.AttackMaxDistance));
}

// A time on the timeline is not such a float: an event's start and length
// are finite numbers of seconds, and a file that says otherwise is refused.
TEST_F(SkillConfigTest, EventTimesAreFiniteNumbers) {
  StiffEvent e;
  e.Duration = std::numeric_limits<float>::infinity();
  const JsonDocument written = JsonDocument::Parse(e.ToJsonText());
  StiffEvent back;
  EXPECT_THROW(back.Deserialize(written.Root()), SkillFormatError);
  // These objects carry no CurationType because Deserialize is called on an event whose class is
  // already fixed; the type is needed only when a display has to choose one.
  for (const char* event : {R"({"Time": "NaN"})", R"({"Time": "-Infinity"})", R"({"Duration": "Infinity"})"}) {
    const JsonDocument doc = JsonDocument::Parse(event);
    StiffEvent read;
    EXPECT_THROW(read.Deserialize(doc.Root()), SkillFormatError) << event;
  }
}

}  // namespace
}  // namespace corvid::Skill
