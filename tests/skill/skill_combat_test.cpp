// Skill events and bullets: when each event acts, the hit areas, hits and
// knock-backs, effects made and disposed with the timeline, homing and
// directional bullets, explosions, and bad values that must not spread.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>

#include "platform/core/engine_loop.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "resources/resource_api_adapter.h"
#include "skill/bullet.h"
#include "skill/bullet_manager.h"
#include "skill/entity.h"
#include "skill/skill_display.h"
#include "skill/skill_manager.h"
#include "skill/skill_module.h"
#include "skill/skill_play_observer.h"
#include "skill/skill_scene_data.h"
#include "skill/update_event.h"

namespace corvid::Skill {
namespace {

// A 1 x 1 unit (radius 0.5) with a box collider (its reach 0.5) and a capsule.
constexpr const char* kUnit = R"({"name": "Unit", "components": [
  {"type": "RectTransform", "fields": {"sizeDelta": [1, 1]}},
  {"type": "BoxCollider", "fields": {"size": [1, 1, 1]}},
  {"type": "CapsuleCollider", "fields": {"radius": 0.5, "height": 0}},
  {"type": "Animator", "fields": {"layers": [{"name": "Base", "defaultState": "idle", "states": [
    {"name": "idle", "length": 1, "loop": true}, {"name": "attack", "length": 2}, {"name": "hit", "length": 0.5}]}]}},
  {"type": "EntityBehaviour", "fields": {"Animators": [""], "Collider": "", "AnimatorDatas": [
    {"animationName": "idle", "duration": 1, "isLoop": true}, {"animationName": "attack", "duration": 2},
    {"animationName": "hit", "duration": 0.5}]}}]})";
// The same prefab serves as hit effect, timeline effect and bullet body, so a test that needs any
// of these loads this one.
constexpr const char* kSpark = R"({"name": "Spark", "components": [
  {"type": "ParticleSystem", "fields": {"duration": 1}},
  {"type": "EntityBehaviour", "fields": {"ParticleSystems": [""]}}]})";

struct Recorder : SkillPlayObserver {
  std::vector<std::string> fired;
  std::vector<float> firedAt;  // the step's P
  std::vector<std::pair<Actor*, float>> hits;  // target, pass time
  std::vector<Vector3> knockBacks;
  int bulletsMade = 0, bulletsGone = 0;
  Vector3 lastBulletEnd;
  void OnEventFired(const SkillEventBase& e, const SkillUpdateParam& p) override {
    fired.emplace_back(e.CurationType());
    firedAt.push_back(p.PastTime);
  }
  void OnHit(const HitCfg&, Actor& target, Vector3, Vector3, float passTime) override {
    hits.emplace_back(&target, passTime);
  }
  void OnKnockBack(Actor&, Vector3 velocity, float) override { knockBacks.push_back(velocity); }
  void OnBulletMade(BulletBase&) override { ++bulletsMade; }
  void OnBulletDisposed(BulletBase& b) override {
    ++bulletsGone;
    lastBulletEnd = b.Position();
  }
  std::vector<Actor*> HitTargets() const {
    std::vector<Actor*> out;
    for (auto& h : hits) out.push_back(h.first);
    return out;
  }
};

// Connects the skill system's static hooks to members of the fixture: the loader reads templates_,
// the candidate list is enemies_ and the observer is rec. The hooks outlive the fixture, so
// whatever SetUp connects TearDown has to disconnect.
class CombatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallSkillModule();
    // The first pair is spelled out to give the braced list its element type; the second entry is
    // then converted to it.
    for (auto [path, json] : {std::pair{"Unit.prefab", kUnit}, {"Spark.prefab", kSpark}})
      templates_[path] = ObjectTemplate::FromJson(json, path);
    // The keys carry no folder, while the tests ask for "Assets/Media/Unit.prefab", so the prefix
    // has to be gone before the path arrives here. An unknown name gives null, which the tests
    // with None.prefab rely on.
    ResourceAPIAdapter::AdapterLoadResFunc = [this](const std::string& path) -> Object* {
      auto it = templates_.find(path);
      return it == templates_.end() ? nullptr : it->second.get();
    };
    SkillSystemHost::BringUp();
    // The address of the vector is registered, so units added or cleared later are seen without
    // registering again.
    SkillSceneData::Enemys = &enemies_;
    SkillPlayObserver::Current = &rec;
  }
  void TearDown() override {
    // The observer goes first, so nothing the host tears down afterwards is reported to rec.
    SkillPlayObserver::Current = nullptr;
    SkillSceneData::Enemys = nullptr;
    SkillSystemHost::TearDown();
    ResourceAPIAdapter::AdapterLoadResFunc = nullptr;
  }
  // Enemies are also entered in enemies_ as plain pointers, in order of creation, and that order
  // decides who is hit first. The caller must hold the returned pointer as long as the list may be
  // walked; a test that makes units in rounds clears the list itself.
  std::shared_ptr<LocalActor> Unit(Vector3 at, Entity::Group group = Entity::Group::Enemy) {
    auto a = LocalActor::CreateFromPrefabPath("Assets/Media/Unit.prefab", group);
    a->SetPosition(at);
    if (group == Entity::Group::Enemy) enemies_.push_back(a.get());
    return a;
  }
  // Steps the whole skill system rather than a single display, which delayed work such as a
  // knock-back needs in order to come due.
  void Frame(float dt) { SkillEditorLogicManager::Instance()->SystemUpdate(dt, false, false); }
  // A display of `config` owned by a friend at the origin, aimed at (0, 5).
  std::shared_ptr<LocalSkillDisplay> Play(LocalSkillDisplayConfig& config) {
    // The display gets plain pointers to the owner and the config. owner_ keeps the owner alive,
    // and the caller's config must outlive the display. A second call replaces the owner.
    owner_ = Unit({}, Entity::Group::Friend);
    config.SelectTargetType = LocalSkillDisplayConfig::TargetType::Position;
    config.SelectPosition = {0, 5, 0};
    return LocalSkillDisplay::Create(owner_.get(), &config);
  }
  // The config owns the new event; the returned pointer is borrowed, for setting further fields
  // before or during play.
  static AttackCircleEvent* Attack(LocalSkillDisplayConfig& config, float time, AreaType area) {
    auto* e = static_cast<AttackCircleEvent*>(config.AddEvent(std::make_unique<AttackCircleEvent>()));
    e->SetTime(time);
    e->areaType = area;
    e->hitCfg->hitAnimation = std::string();
    return e;
  }

  // Declared first and so destroyed last: the templates and the owner below are released while the
  // engine still exists.
  EngineLoop engine;
  Recorder rec;
  std::map<std::string, std::shared_ptr<ObjectTemplate>> templates_;
  std::vector<Actor*> enemies_;
  std::shared_ptr<LocalActor> owner_;
};

TEST_F(CombatTest, AttacksFireOnceWhenTheStepPassesTheirTimeAndAtZeroOnlyOnce) {
  LocalSkillDisplayConfig config;
  auto* at0 = Attack(config, 0, AreaType::Circle);
  at0->radius = 100;
  auto* at05 = Attack(config, 0.5f, AreaType::Circle);
  at05->radius = 100;
  auto enemy = Unit({0, 2, 0});
  auto display = Play(config);
  for (int i = 0; i < 3; ++i) display->OnUpdate(0, false, false);
  EXPECT_EQ(rec.fired.size(), 1u);
  // Reaching 0.5 from 0 fires the one at 0.5: the one at 0 has acted.
  display->OnUpdate(0.5f, false, false);
  EXPECT_EQ(rec.fired.size(), 2u);
  display->OnUpdate(0, false, false);     // stands on 0.5: it has acted
  display->OnUpdate(0.1f, false, false);  // leaves it
  display->OnUpdate(0.1f, false, false);  // past it
  EXPECT_EQ(rec.fired.size(), 2u);
  EXPECT_EQ(rec.hits.size(), 2u);
  // Back to the start and forward again: each acts once more.
  display->OnUpdate(-1, false, false);
  EXPECT_EQ(rec.fired.size(), 2u);
  display->OnUpdate(0.9f, false, false);  // from -0.3 to 0.6
  EXPECT_EQ(rec.fired.size(), 4u);
}

// A step that ends exactly on an event's time and the step that starts there
// used to both act; and a float clock summed 60 steps of 1/60 s short of 1.0.
// Each attack acts once, in the step whose interval (L, P] holds its time.
TEST_F(CombatTest, AttacksOnFrameBoundariesFireOnceInTheFrameThatHoldsTheirTime) {
  const float times[] = {0.1f, 0.2f, 0.25f, 0.3f, 0.5f, 0.7f, 1.0f};
  for (int rate : {30, 60, 120}) {
    SCOPED_TRACE(testing::Message() << "dt 1/" << rate);
    rec.fired.clear(), rec.firedAt.clear(), rec.hits.clear();
    enemies_.clear();
    LocalSkillDisplayConfig config;
    for (float t : times) Attack(config, t, AreaType::Circle)->radius = 100;
    auto enemy = Unit({0, 2, 0});
    auto display = Play(config);
    const float dt = 1.0f / float(rate);
    for (int f = 0; f < rate * 3 / 2; ++f) Frame(dt);
    ASSERT_EQ(rec.firedAt.size(), std::size(times));
    EXPECT_EQ(rec.hits.size(), std::size(times));
    for (size_t i = 0; i < std::size(times); ++i) {
      // The frame whose interval holds the time: frame n ends at n * dt.
      const int frame = int(std::lround(double(times[i]) * rate));
      EXPECT_NEAR(rec.firedAt[i], float(frame) / float(rate), 1e-5) << times[i];
    }
    display->Dispose();
  }
}

TEST_F(CombatTest, AnAttackHitsUpToMaxHurtCountInListOrder) {
  for (int limit : {2, -1}) {
    SCOPED_TRACE(limit);
    // The units of the previous round have been released, so their pointers must leave the list
    // before the next attack walks it.
    enemies_.clear();
    rec.hits.clear();
    LocalSkillDisplayConfig config;
    auto* attack = Attack(config, 0, AreaType::Circle);
    attack->radius = 10;  // about the chosen point (0, 5)
    attack->hitCfg->maxHurtCount = limit;
    std::vector<std::shared_ptr<LocalActor>> five;
    // The heights are deliberately unsorted. With a limit of 2 the hits are the units at 2 and 1,
    // first in the list, although those at 3 and 2.5 are nearer to the attack's centre at 5.
    for (float y : {2.0f, 1.0f, 3.0f, 2.5f, 1.5f}) five.push_back(Unit({0, y, 0}));
    // 25 away from the centre, beyond radius 10 plus body 0.5, so it stays out even when -1 lifts
    // the limit.
    auto far = Unit({0, -20, 0});
    auto display = Play(config);
    display->OnUpdate(0, false, false);
    std::vector<Actor*> expected;
    for (size_t i = 0; i < (limit == 2 ? 2u : 5u); ++i) expected.push_back(five[i].get());
    EXPECT_EQ(rec.HitTargets(), expected);
  }
}

// Whatever becomes of an actor's root, the walk over the candidates only sees
// actors whose root is alive: one destroyed before the attack, and one that a
// hit destroys at once while the walk is in its block.
TEST_F(CombatTest, AnAttackSkipsActorsWhoseRootIsGoneEvenWhenAHitDestroysThem) {
  LocalSkillDisplayConfig config;
  // A rectangle reads the actor's own components: the walk must not hold on
  // to what a hit has freed.
  auto* attack = Attack(config, 0, AreaType::Rect);
  // The owner at the origin aims along +y, so the area covers y from 5 to 15 and holds all four
  // units at 6 to 9. Only the missing roots can keep a unit from being hit.
  attack->rect = {2, 10};  // ahead of the chosen point (0, 5)
  attack->hitCfg->maxHurtCount = -1;
  std::vector<std::shared_ptr<LocalActor>> four;
  for (float y : {6.0f, 7.0f, 8.0f, 9.0f}) four.push_back(Unit({0, y, 0}));
  // Destroys the scene object but not the actor, which is still held and still in the enemy list.
  // Such an actor has to answer with a null transform and a zero position.
  Object::DestroyImmediate(four[0]->RootNode.Get());
  EXPECT_EQ(four[0]->GetTransform(), nullptr);
  EXPECT_EQ(four[0]->Position(), Vector3::zero);
  struct Destroyer : Recorder {
    SceneObject* next = nullptr;
    void OnHit(const HitCfg& h, Actor& target, Vector3 a, Vector3 d, float t) override {
      Recorder::OnHit(h, target, a, d, t);
      // The exchange empties next before the destruction starts, so the first hit destroys and
      // later hits do not.
      if (next) Object::DestroyImmediate(std::exchange(next, nullptr));
    }
  } destroyer;
  // four[1] is the first to be hit, and that hit removes four[2], the very next candidate. The
  // walk must pass over it and still reach four[3].
  destroyer.next = four[2]->GetSceneObject();
  SkillPlayObserver::Current = &destroyer;
  auto display = Play(config);
  display->OnUpdate(0, false, false);
  EXPECT_EQ(destroyer.HitTargets(), (std::vector<Actor*>{four[1].get(), four[3].get()}));
  EXPECT_EQ(four[2]->GetTransform(), nullptr);
  // destroyer is a local and dies before TearDown clears the hook, so the hook is pointed back at
  // the fixture's recorder here.
  SkillPlayObserver::Current = &rec;
}

TEST_F(CombatTest, AreaTests) {
  auto a = Unit({0, 0, 0});  // radius 0.5, capsule 0.5
  // Tests the one actor at different places against an area fixed at the origin, facing +y with a
  // 90-degree opening. The defaults are radius 2 and a 1 x 1 rectangle.
  auto probe = [&](AreaType type, Vector3 at, bool apexInsideBody, float radius = 2, Vector2 rect = {1, 1}) {
    a->SetPosition(at);
    return ActorInArea(a.get(), {}, {0, 1, 0}, type, radius, 90, rect, apexInsideBody);
  };
  // Holds the expected result without and with apexInsideBody. The two agree in every row, so at
  // these places the flag makes no difference.
  struct Case {
    AreaType type;
    Vector3 at;
    bool attack, explosion;
  };
  // Circles add the body radius: 2 + 0.5 = 2.5 takes 2.4 and leaves 2.6. For the sector, (1.2,
  // 0.9) lies 53 degrees off the axis, past the 45-degree edge, but about 0.21 from that edge and
  // so within the body's 0.5. (2, 0.2) is about 1.27 from it and stays out.
  const Case cases[] = {
      {AreaType::Target, {50, 50, 0}, true, true},
      {AreaType::Circle, {0, 2.4f, 0}, true, true},
      {AreaType::Circle, {0, 2.6f, 0}, false, false},
      {AreaType::Sector, {0, 0, 0}, true, true},      // on the apex
      {AreaType::Sector, {0, 0.3f, 0}, true, true},   // body covers the apex; inside the opening too
      {AreaType::Sector, {0, -0.3f, 0}, true, true},  // behind, but the body reaches over the apex
      {AreaType::Sector, {1, 1.2f, 0}, true, true},   // inside the 90-degree opening
      {AreaType::Sector, {1.2f, 0.9f, 0}, true, true}, // outside the opening, its edge crosses the body
      {AreaType::Sector, {0, 2.5f, 0}, true, true},    // on the rim: radius 2 + body 0.5
      {AreaType::Sector, {0, 2.51f, 0}, false, false},
      {AreaType::Sector, {2, 0.2f, 0}, false, false},
      {AreaType::Sector, {2, -0.6f, 0}, false, false},
      {AreaType::Rect, {0.9f, 1, 0}, true, true},     // half width 0.5 + capsule 0.5
      {AreaType::Rect, {1.1f, 1, 0}, false, false},
      {AreaType::Rect, {0, 1.4f, 0}, true, true},     // reaches 1 + 0.5 ahead
      {AreaType::Rect, {0, -0.1f, 0}, false, false},  // behind the centre
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.type) << " at " << c.at.x << "," << c.at.y);
    EXPECT_EQ(probe(c.type, c.at, false), c.attack);
    EXPECT_EQ(probe(c.type, c.at, true), c.explosion);
  }
  // However large the body, nothing behind a rectangle's centre is inside.
  a->GetSceneObject()->GetComponent<CapsuleCollider>()->radius = 100;
  EXPECT_FALSE(probe(AreaType::Rect, {0, -0.01f, 0}, false));
  // The capsule does extend the reach ahead: 1 + 100 covers 50. The same capsule gains nothing
  // backwards, as the check before shows.
  EXPECT_TRUE(probe(AreaType::Rect, {0, 50, 0}, false));
  // A rectangle facing +x reaches along x.
  a->GetSceneObject()->GetComponent<CapsuleCollider>()->radius = 0.5f;
  a->SetPosition({1, 0, 0});
  EXPECT_TRUE(ActorInArea(a.get(), {}, {1, 0, 0}, AreaType::Rect, 0, 0, {1, 1}, false));
  a->SetPosition({-1, 0, 0});
  EXPECT_FALSE(ActorInArea(a.get(), {}, {1, 0, 0}, AreaType::Rect, 0, 0, {1, 1}, false));
  // Even Target, which accepts an actor at any distance, refuses a null one.
  EXPECT_FALSE(ActorInArea(nullptr, {}, {0, 1, 0}, AreaType::Target, 0, 0, {}, false));
}

// A sector only hits what overlaps it: behind the owner its nearest point is
// the apex, however narrow the opening (0 to 10 degrees once hit at distance 5).
TEST_F(CombatTest, SectorsOfEveryOpeningMissWhatStandsBehind) {
  auto a = Unit({0, -5, 0});  // radius 0.5
  for (float angle : {0.0f, 5.0f, 10.0f, 15.0f, 90.0f, 170.0f}) {
    for (float reach : {3.0f, 10.0f}) {
      for (bool explosion : {false, true}) {
        SCOPED_TRACE(testing::Message() << angle << " degrees, radius " << reach << (explosion ? ", explosion" : ""));
        a->SetPosition({0, -5, 0});
        EXPECT_FALSE(ActorInArea(a.get(), {}, {0, 1, 0}, AreaType::Sector, reach, angle, {}, explosion));
        a->SetPosition({0.3f, -0.4f, 0});  // its body reaches over the apex
        EXPECT_TRUE(ActorInArea(a.get(), {}, {0, 1, 0}, AreaType::Sector, reach, angle, {}, explosion));
        a->SetPosition({0, 2.9f, 0});  // straight ahead, within the reach
        EXPECT_TRUE(ActorInArea(a.get(), {}, {0, 1, 0}, AreaType::Sector, reach, angle, {}, explosion));
      }
    }
  }
  // Round the side, past a right angle from the edge: the apex is nearest.
  a->SetPosition({-0.45f, -0.3f, 0});
  EXPECT_FALSE(ActorInArea(a.get(), {}, {0, 1, 0}, AreaType::Sector, 3, 10, {}, false));
}

TEST_F(CombatTest, KnockBackWithoutDirectionIsRandomAndRepeatsWithTheSeed) {
  auto a = Unit({3, 3, 0});
  KnockBackCfg k;
  k.knockBackSpeed = 10;
  auto draw = [&](uint32_t seed) {
    SkillSceneData::SeedRandom(seed);
    // With both positions equal and a zero direction passed in, nothing is left to derive a
    // direction from, so one is drawn from the seeded generator.
    k.OnKnockBack({3, 3, 0}, a.get(), {});  // the knocker stands on the target
    return a->knockbackState.knockbackVelocity;
  };
  const Vector3 v = draw(11);
  EXPECT_NEAR(v.magnitude(), 10, 1e-4);
  EXPECT_EQ(v.z, 0.0f);
  // Turning (0, 1) by an angle d gives (-sin d, cos d), so atan2(-x, y) recovers d. A velocity of
  // (-10, 0) would read as 90. The next check shows that whole degrees are drawn.
  const float degrees = std::atan2(-v.x, v.y) * 57.29578f;  // turned from the forward (0, 1)
  EXPECT_NEAR(degrees, std::round(degrees), 1e-2);
  EXPECT_EQ(draw(11), v);
  std::vector<Vector3> seen;
  for (int i = 0; i < 5; ++i) seen.push_back(draw(uint32_t(100 + i)));
  // The count includes seen[0] itself, so 5 would mean that all five seeds gave the same
  // direction.
  EXPECT_NE(std::count(seen.begin(), seen.end(), seen[0]), 5);
}

TEST_F(CombatTest, HitsShowTheirEffectAndKnockBackAfterTheDelay) {
  auto a = Unit({0, 4, 0});
  HitCfg hit;
  hit.hitEffectPrefab = std::string("Assets/Media/Spark.prefab");
  hit.hitLogicDelayTime = 0.25f;
  hit.isKnockback = true;
  hit.knockBackCfg = std::make_unique<KnockBackCfg>();
  hit.TransformType = FxTransformType::FromAttackDir;
  hit.hitPosition = {0, 1, 0};
  // The attacker stands at the origin and the attack points along +x. FromAttackDir turns the
  // offset (0, 1) into (1, 0), which puts the effect at (1, 4).
  hit.DoHit(a.get(), {0, 0, 0}, {1, 0, 0}, 0, false, false);
  ASSERT_EQ(FxObject::Pool.Count(), 1);
  const Vector3 fx = FxObject::Pool[0]->GetTransform()->Position();  // one ahead along +x
  EXPECT_NEAR(fx.x, 1, 1e-5);
  EXPECT_NEAR(fx.y, 4, 1e-5);
  // The hit and its effect come at once, but the knock-back waits for 0.25 seconds of logic time;
  // the frame of 0.3 passes that.
  EXPECT_TRUE(rec.knockBacks.empty());
  Frame(0.3f);
  ASSERT_EQ(rec.knockBacks.size(), 1u);
  // The push runs from the attacker's position to the target, along +y, and not along the attack
  // direction +x. No speed is set above, so 30 is the config's default.
  EXPECT_NEAR(rec.knockBacks[0].y, 30, 1e-4);  // away from the attacker below
  hit.DoHit(nullptr, {}, {}, 0, false, false);
  EXPECT_EQ(rec.hits.size(), 1u);
}

TEST_F(CombatTest, EffectsFollowTheirSpanBothWaysAndMissingOnesAreLogged) {
  LocalSkillDisplayConfig config;
  auto* e = static_cast<PlayFxEvent*>(config.AddEvent(std::make_unique<PlayFxEvent>()));
  e->SetTime(1);
  e->SetEndTime(2);
  e->PrefabPath = std::string("Assets/Media/Spark.prefab");
  e->LocalPosition = {0, 1, 0};
  auto display = Play(config);
  // Looks the slot up anew on each call, since entering or leaving the span changes what it holds.
  auto slot = [&] { return display->Events[0]->entitiesUnderControl.at(0); };
  display->OnUpdate(0.5f, false, false);
  EXPECT_FALSE(slot());
  display->OnUpdate(1, false, false);  // 1.5
  auto first = slot();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->GetTransform()->Position(), Vector3(0, 6, 0));  // the chosen point + the offset
  EXPECT_TRUE(static_cast<FxObject&>(*first).isUnderSkillControl);
  display->OnUpdate(1, false, false);  // 2.5: after the span
  EXPECT_FALSE(slot());
  EXPECT_TRUE(first->isDisposed);
  display->OnUpdate(-1, false, false);  // back in
  auto second = slot();
  ASSERT_TRUE(second);
  // Coming back into the span makes a new effect; the disposed one is not revived.
  EXPECT_NE(second, first);
  display->OnUpdate(-1, false, false);  // 0.5: before the span
  EXPECT_FALSE(slot());
  EXPECT_EQ(FxObject::Pool.Count(), 0);

  // Changed after the display was made, and still picked up the next time the span is entered: the
  // display reads its config as it plays.
  e->PrefabPath = std::string("Assets/Media/None.prefab");
  LogCapture log;
  display->OnUpdate(1, false, false);
  display->OnUpdate(0.1f, false, false);
  // Both steps, to 1.5 and to 1.6, lie within the span. With its slot still empty the event tries
  // again in each, hence two errors.
  EXPECT_EQ(log.Texts(LogLevel::Error), std::vector<std::string>(2, "创建特效失败: 预制体路径:Assets/Media/None.prefab"));
}

TEST_F(CombatTest, BulletEventsFireOnceForwardAndAgainAfterTimeWentBack) {
  LocalSkillDisplayConfig config;
  auto* e = static_cast<CreateBulletEvent*>(config.AddEvent(std::make_unique<CreateBulletEvent>()));
  e->SetTime(0.5f);
  e->BulletCfg->bulletFx = std::string("Assets/Media/Spark.prefab");
  auto display = Play(config);
  // The second step lands exactly on 0.5 and the third leaves it. An attack event would act in
  // both, a bullet event makes one bullet.
  for (int i = 0; i < 6; ++i) display->OnUpdate(0.25f, false, false);
  EXPECT_EQ(rec.bulletsMade, 1);
  // Goes back over 0.5 without making a bullet, and the next step still ends short of 0.5, so the
  // count stays at 1.
  display->OnUpdate(-2, false, false);
  display->OnUpdate(0.25f, false, false);
  EXPECT_EQ(rec.bulletsMade, 1);
  display->OnUpdate(1, false, false);  // 0.75
  EXPECT_EQ(rec.bulletsMade, 2);
  EXPECT_EQ(rec.fired, std::vector<std::string>(2, "CreateBulletEvent"));
}

TEST_F(CombatTest, HomingBulletsArriveWithoutMovingAndReportTheRimsLead) {
  for (float radius : {0.0f, 1.0f}) {
    SCOPED_TRACE(radius);
    rec = Recorder();
    auto owner = Unit({0, 0, 0}, Entity::Group::Friend);
    auto target = Unit({0, 10, 0});
    target->radius = radius;
    FollowTargetBulletCfg cfg;
    cfg.bulletFx = std::string("Assets/Media/Spark.prefab");
    cfg.hitCfg->hitAnimation = std::string();
    auto bullet = cfg.CreateBullet(owner.get(), target.get(), BulletType::FollowTargetBullet, 0);
    ASSERT_TRUE(bullet);
    // Travelled t + t^2 / 2 after t seconds; it arrives in the step that would cover the rest.
    Vector3 before;
    int steps = 0;
    // The cap ends the loop for a bullet that never arrives; the hit count below then fails
    // instead of the test hanging.
    while (!bullet->isDisposed && steps < 1000) {
      before = bullet->Position();
      BulletManager::Instance()->OnUpdate(0.1f, false, false);
      ++steps;
    }
    ASSERT_EQ(rec.hits.size(), 1u);
    EXPECT_EQ(rec.lastBulletEnd, before);  // no move in the arriving step
    // Despite its name this is the distance still left to the target's centre when the arriving
    // step began.
    const float gone = 10 - before.y;
    // The speed at the start of the arriving step. With radius 0 that is step 36: after 3.5
    // seconds the bullet has covered 3.5 + 6.125 = 9.625, leaving 0.375, and at speed 4.5 the step
    // would cover 0.45 + 0.005, which is enough.
    const float speed = 1 + 0.1f * (steps - 1);
    EXPECT_GE(speed * 0.1f + 0.005f, gone - radius);
    if (radius == 0.0f) {
      EXPECT_GE(rec.hits[0].second, 0.0f);
    } else {
      EXPECT_LT(speed * 0.1f + 0.005f, gone);  // stopped at the rim
      // The step reaches the rim but would end short of the centre, and the reported pass time is
      // below zero. With radius 0 the centre itself is covered and it is not.
      EXPECT_LT(rec.hits[0].second, 0.0f);
    }
    // Ends the round. The next round uses the managers again and the fixture's TearDown repeats
    // this call, so it has to stand both.
    SkillSystemHost::TearDown();
  }
}

TEST_F(CombatTest, DirectionalBulletsHitTheNearestUpToTheirCountAndCatchUp) {
  auto owner = Unit({0, 0, 0}, Entity::Group::Friend);
  // Along-offsets from the first step's box centre (2.5 ahead): 2.0, 1.5 and 0.1.
  auto a = Unit({0, 4.5f, 0}), b = Unit({0, 1, 0}), c = Unit({0, 2.6f, 0});
  // Three to the side, while the box and the body reach 0.5 each, so this unit is missed even
  // without a limit.
  auto aside = Unit({3, 2, 0});
  DirectionalBulletCfg cfg;
  cfg.bulletFx = std::string("Assets/Media/Spark.prefab");
  cfg.maxDistance = 10;
  cfg.MaxLifeTime = 1;
  // A straight line from (0, 0) to (1, 1): half the lifetime gives half of maxDistance, so the
  // step of 0.5 below sweeps from 0 to 5.
  cfg.curve = AnimationCurve{Keyframe(0, 0, 1, 1), Keyframe(1, 1, 1, 1)};
  cfg.ColliderST = {1, 1, 0, 0};
  cfg.hitCfg->hitAnimation = std::string();
  cfg.hitCfg->maxHurtCount = 2;
  auto bullet = cfg.CreateBullet(owner.get(), a.get(), BulletType::DirectionalBullet, 0);
  ASSERT_TRUE(bullet && !bullet->isDisposed);
  BulletManager::Instance()->OnUpdate(0.5f, false, false);
  EXPECT_EQ(rec.HitTargets(), (std::vector<Actor*>{c.get(), b.get()}));
  // Gone at half its lifetime, because the second hit used up its count.
  EXPECT_TRUE(bullet->isDisposed);

  // Without a limit every actor the box crosses is hit once, the owner never.
  rec.hits.clear();
  cfg.hitCfg->maxHurtCount = -1;
  bullet = cfg.CreateBullet(owner.get(), a.get(), BulletType::DirectionalBullet, 0);
  for (int i = 0; i < 20; ++i) BulletManager::Instance()->OnUpdate(0.1f, false, false);
  EXPECT_EQ(rec.hits.size(), 3u);
  EXPECT_TRUE(bullet->isDisposed);

  // Launched half a second late: advanced in its launch step; with a shorter life, gone at once.
  auto late = cfg.CreateBullet(owner.get(), a.get(), BulletType::DirectionalBullet, 0.5f);
  EXPECT_FLOAT_EQ(late->PassTime, 0.5f);
  EXPECT_NEAR(late->Position().y, 5, 1e-4);
  // A delay of 0.5 now exceeds the whole life of 0.4, so the bullet comes back already disposed
  // rather than as null.
  cfg.MaxLifeTime = 0.4f;
  EXPECT_TRUE(cfg.CreateBullet(owner.get(), a.get(), BulletType::DirectionalBullet, 0.5f)->isDisposed);
  // Without a target: disposed in the launch step.
  EXPECT_TRUE(cfg.CreateBullet(owner.get(), nullptr, BulletType::DirectionalBullet, 0)->isDisposed);
}

TEST_F(CombatTest, TheGridFindsWhatTestingEveryActorFinds) {
  // The same bullets against the same field, stepped by the manager (grid)
  // and one by one outside it (every actor tested): the same hits in order.
  DirectionalBulletCfg cfg;
  cfg.bulletFx = std::string("Assets/Media/Spark.prefab");
  cfg.maxDistance = 30;
  cfg.MaxLifeTime = 2;
  cfg.ColliderST = {0.8f, 0.5f, 0.2f, 0.1f};
  cfg.hitCfg->hitAnimation = std::string();
  cfg.hitCfg->maxHurtCount = 3;
  std::vector<std::vector<Actor*>> runs;
  for (bool grid : {true, false}) {
    rec = Recorder();
    enemies_.clear();
    // The fixed seed gives both rounds the same field and the same launches, without which their
    // hits could not be compared.
    std::minstd_rand random(5);
    auto owner = Unit({0, 0, 0}, Entity::Group::Friend);
    std::vector<std::shared_ptr<LocalActor>> field;
    // Braces evaluate from left to right, so x is drawn before y on every compiler. The field
    // spans x from -20 to 19.9 and y from 0 to 39.9.
    for (int i = 0; i < 300; ++i) field.push_back(Unit({float(random() % 400) / 10 - 20, float(random() % 400) / 10, 0}));
    std::vector<std::shared_ptr<BulletBase>> bullets;
    for (int i = 0; i < 40; ++i) {
      cfg.EulerAngle = float(random() % 120) - 60;
      cfg.bornLocalPosition = {float(random() % 20) - 10, 0, 0};
      bullets.push_back(cfg.CreateBullet(owner.get(), field[0].get(), BulletType::DirectionalBullet, 0));
    }
    // 40 steps of 0.05 make 2 seconds, the bullets' full lifetime.
    for (int f = 0; f < 40; ++f) {
      if (grid) {
        BulletManager::Instance()->OnUpdate(0.05f, false, false);
      } else {
        // The manager's walk, without its grid.
        auto& pool = BulletBase::Pool;
        // The index advances only when the bullet stays. One that ends leaves the pool, and the
        // next to be stepped then stands at the same index.
        for (int i = 0; i < pool.Count();)
          if (pool[i]->OnUpdate(0.05f, false, false)) ++i;
      }
    }
    runs.push_back(rec.HitTargets());
    // Actors' addresses differ between runs: compare their places in the field.
    for (Actor*& hit : runs.back())
      hit = reinterpret_cast<Actor*>(std::find_if(field.begin(), field.end(), [&](auto& p) { return p.get() == hit; }) -
                                     field.begin());
    SkillSystemHost::TearDown();
  }
  // Guards the comparison below, which two empty lists would pass as well.
  EXPECT_GT(runs[0].size(), 20u);
  EXPECT_EQ(runs[0], runs[1]);
}

TEST_F(CombatTest, ExplosionsHitTheOtherSideInPoolOrderUpToTheCount) {
  auto friendNear = Unit({0, 1, 0}, Entity::Group::Friend);
  auto enemyFar = Unit({0, 9, 0});
  auto enemyNear = Unit({1, 0, 0});
  auto enemyNear2 = Unit({-1, 0, 0});
  DestroyExplosionCfg boom;
  boom.areaCfg->areaType = AreaType::Circle;
  boom.areaCfg->radius = 2;
  boom.hitCfg->hitAnimation = std::string();
  boom.hitCfg->maxHurtCount = 1;
  boom.ExplosionFxPrefabPath = std::string("Assets/Media/Spark.prefab");
  boom.FxLifeTime = 0.5f;
  auto bullet = Unit({0, 0, 0}, Entity::Group::Friend);  // any entity of the friends' side
  boom.OnDestory(bullet.get(), false, false);
  // enemyFar comes first but is 9 away, beyond 2 + 0.5, and does not use up the count of 1. Of the
  // two in reach the one made earlier is hit, and the friend is left alone.
  EXPECT_EQ(rec.HitTargets(), std::vector<Actor*>{enemyNear.get()});
  EXPECT_EQ(FxObject::Pool[0]->MaxLifeTime, 0.5f);
  rec.hits.clear();
  boom.hitCfg->maxHurtCount = -1;
  boom.OnDestory(bullet.get(), false, false);
  EXPECT_EQ(rec.HitTargets(), (std::vector<Actor*>{enemyNear.get(), enemyNear2.get()}));

  // A bullet that explodes as its life ends.
  rec.hits.clear();
  FollowTargetBulletCfg cfg;
  cfg.bulletFx = std::string("Assets/Media/Spark.prefab");
  cfg.MaxLifeTime = 0.1f;
  // Without speed the bullet stays at the origin and cannot reach enemyFar, so the end of its life
  // at 0.1 is what sets off the explosion.
  cfg.bornSpeed = cfg.acceleration = 0;
  cfg.destroyEvent = BulletCfgBase::DestroyEvent::Explosion;
  // Has to run before the cast below, which takes destroyCfg to be an explosion config.
  cfg.OnDestroyEventChange(int(BulletCfgBase::DestroyEvent::Explosion));
  static_cast<DestroyExplosionCfg&>(*cfg.destroyCfg).hitCfg->hitAnimation = std::string();
  cfg.CreateBullet(bullet.get(), enemyFar.get(), BulletType::FollowTargetBullet, 0);
  Frame(0.2f);
  EXPECT_EQ(rec.HitTargets(), (std::vector<Actor*>{enemyNear.get(), enemyNear2.get()}));
}

TEST_F(CombatTest, BulletsThatCannotBeMadeSaySo) {
  auto owner = Unit({}, Entity::Group::Friend);
  FollowTargetBulletCfg cfg;
  LogCapture log;
  cfg.bulletFx = std::string("Assets/Media/None.prefab");
  EXPECT_FALSE(cfg.CreateBullet(owner.get(), nullptr, BulletType::FollowTargetBullet, 0));
  cfg.bulletFx = std::string("Assets/Media/Spark.prefab");
  // The prefab is valid here, so the unknown type alone stops the bullet. It logs two errors, the
  // type's and then the general one, where the missing prefab logged one.
  EXPECT_FALSE(cfg.CreateBullet(owner.get(), nullptr, BulletType(2), 0));
  EXPECT_EQ(log.Texts(LogLevel::Error),
            (std::vector<std::string>{"Bullet Create Failed! Path == Assets/Media/None.prefab",
                                      "2 bullet do not have create logic!!",
                                      "Bullet Create Failed! Path == Assets/Media/Spark.prefab"}));
  EXPECT_FALSE(cfg.CreateBullet(nullptr, nullptr, BulletType::FollowTargetBullet, 0));
  // None of the failed attempts may leave a half-made bullet in the pool.
  EXPECT_EQ(BulletBase::Pool.Count(), 0);
}

TEST_F(CombatTest, BadNumbersNeitherSpreadNorLoop) {
  auto owner = Unit({0, 0, 0}, Entity::Group::Friend);
  auto target = Unit({0, 3, 0});
  DirectionalBulletCfg cfg;
  cfg.bulletFx = std::string("Assets/Media/Spark.prefab");
  cfg.curve = AnimationCurve{Keyframe(0, -2), Keyframe(1, 3)};  // outside 0..1
  cfg.curve->postWrapMode = WrapMode::Loop;
  // A life of 0 or NaN gives no usable fraction of the lifetime for the curve, so these rounds
  // check that the bullet still ends and keeps a finite position; 0.5 is the ordinary case beside
  // them.
  for (float life : {0.0f, NAN, 0.5f}) {
    cfg.MaxLifeTime = life;
    cfg.ColliderST = {NAN, INFINITY, 0, 0};
    auto bullet = cfg.CreateBullet(owner.get(), target.get(), BulletType::DirectionalBullet, 0);
    // The cap of 100 steps is 10 seconds, far beyond the longest life of 0.5, so a bullet that
    // would not end fails the check below instead of looping.
    for (int i = 0; i < 100 && !bullet->isDisposed; ++i) {
      BulletManager::Instance()->OnUpdate(0.1f, false, false);
      const Vector3 p = bullet->Position();
      EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    }
    EXPECT_TRUE(bullet->isDisposed);
  }
  // An event at a time that is no number never acts.
  LocalSkillDisplayConfig config;
  auto* attack = Attack(config, 0, AreaType::Circle);
  attack->SetTime(NAN);
  auto* move = static_cast<PlayMoveEvent*>(config.AddEvent(std::make_unique<PlayMoveEvent>()));
  move->BeginMoveSpeed = NAN;
  move->nodeTargetType = NodeTargetType::FromTargetType;
  auto display = Play(config);
  for (int i = 0; i < 10; ++i) Frame(0.1f);
  // The move does act despite its NaN speed, while the attack stays silent. What matters is that
  // the speed does not reach the owner's position, checked next.
  EXPECT_EQ(rec.fired, std::vector<std::string>{"PlayMoveEvent"});
  EXPECT_TRUE(std::isfinite(owner_->Position().y));
}

}  // namespace
}  // namespace corvid::Skill
