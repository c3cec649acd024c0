// Skill playback: entities and their animation, actors' knock-back, effect
// lifetimes, displays and their clock, the deferred-action queue with hits
// and moves, and the frame driver.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "platform/core/engine_loop.h"
#include "platform/core/log.h"
#include "platform/core/process_state.h"
#include "platform/render/material.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "resources/resource_api_adapter.h"
#include "skill/actor_manager.h"
#include "skill/curve_container.h"
#include "skill/editor_scene_updater.h"
#include "skill/entity.h"
#include "skill/finite_step.h"
#include "skill/node_target.h"
#include "skill/skill_display.h"
#include "skill/skill_manager.h"
#include "skill/skill_module.h"
#include "skill/skill_scene_data.h"
#include "skill/update_event.h"

namespace corvid::Skill {
namespace {

// idle loops (1 s), attack (2 s) and hit (0.5 s) do not; the root is 2 x 3 wide.
constexpr const char* kHero = R"({"name": "Hero", "components": [
  {"type": "RectTransform", "fields": {"sizeDelta": [2, 3]}},
  {"type": "Animator", "fields": {"layers": [{"name": "Base", "defaultState": "idle", "states": [
    {"name": "idle", "length": 1, "loop": true}, {"name": "attack", "length": 2}, {"name": "hit", "length": 0.5},
    {"name": "still", "length": 1}]}]}},
  {"type": "EntityBehaviour", "fields": {"Animators": [""], "AnimatorDatas": [
    {"animationName": "idle", "duration": 1, "isLoop": true},
    {"animationName": "attack", "duration": 2},
    {"animationName": "hit", "duration": 0.5},
    {"animationName": "still", "duration": 0}]}}]})";
// Spark has no Animator, so it suits effects but not the animation checks. Its particle system
// runs for 1 s, while effects made from it are expected to live 3 s, so the lifetime checks do not
// depend on the particle duration.
constexpr const char* kFx = R"({"name": "Spark", "components": [
  {"type": "ParticleSystem", "fields": {"duration": 1}},
  {"type": "EntityBehaviour", "fields": {"ParticleSystems": [""]}}]})";
// A template without components. An actor made from it has no RootNode, which is how the tests
// reach the paths that must tolerate a missing root.
constexpr const char* kBare = R"({"name": "Rock"})";

// Runs the skill runtime against in-memory templates. SetUp parses the JSON above, serves it
// through the resource hook and brings up the host; tests then create actors or effects and
// advance them with Frame. Frame steps the skill managers alone, while engine.Step advances
// animators and carries out deferred object destruction, so a test must choose the clock that
// moves the state it checks.
class PlaybackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallSkillModule();
    // The keys carry no "Assets/Media/" prefix although the tests ask for
    // "Assets/Media/Hero.prefab". The hook does an exact lookup, so the path has to reach it
    // already shortened.
    for (auto [path, json] : {std::pair{"Hero.prefab", kHero}, {"Spark.prefab", kFx}, {"Rock.prefab", kBare}})
      templates_[path] = ObjectTemplate::FromJson(json, path);
    // The hook returns a bare pointer and templates_ keeps the ownership, so an entry must stay in
    // the map while something may still load or use it. An unknown path yields nullptr, which
    // creation is expected to turn into a null actor.
    ResourceAPIAdapter::AdapterLoadResFunc = [this](const std::string& path) -> Object* {
      auto it = templates_.find(path);
      return it == templates_.end() ? nullptr : it->second.get();
    };
    SkillSystemHost::BringUp();
  }
  // The hook captures this fixture, so it must be cleared before the fixture dies. The host goes
  // down first, while loading still works. isShowGizmo is static state that one test switches on;
  // left set, it would carry over into later tests.
  void TearDown() override {
    SkillSystemHost::TearDown();
    ResourceAPIAdapter::AdapterLoadResFunc = nullptr;
    SkillSceneData::isShowGizmo = false;
  }
  // The caller's pointer is not the sole owner: the runtime holds the actor too, so a test may
  // drop the result of Hero() within one expression and still have a live actor.
  std::shared_ptr<LocalActor> Hero(Vector3 at = {}) {
    auto a = LocalActor::CreateFromPrefabPath("Assets/Media/Hero.prefab", Entity::Group::Friend);
    a->SetPosition(at);
    return a;
  }
  // Needs an entity with a RootNode and at least one animator. It works for Hero, but would
  // dereference null for Rock.
  static Animator* PlayerOf(const Entity& e) { return e.RootNode->Animators[0].Get(); }
  static AnimatorStateInfo StateOf(const Entity& e) { return PlayerOf(e)->GetCurrentAnimatorStateInfo(0); }
  // pause is this frame's state and pauseLast the previous frame's. (true, false) enters a pause,
  // and (false, true) is the first frame after one, where frozen players have to be started again.
  void Frame(float dt, bool pause = false, bool pauseLast = false) {
    SkillEditorLogicManager::Instance()->SystemUpdate(dt, pause, pauseLast);
  }

  // Declared before templates_, so it is destroyed after them: members are destroyed in reverse
  // order of declaration.
  EngineLoop engine;
  std::map<std::string, std::shared_ptr<ObjectTemplate>> templates_;
};

TEST_F(PlaybackTest, ActorsComeFromTemplatesWithTheirRegistryBoundsAndPlace) {
  SceneObject* models = SceneObject::Create("Models");
  // The instance/Models hierarchy has to exist before OnInitSceneData runs, and the actor is
  // created after both. The parent check below depends on that order.
  models->GetTransform()->SetParent(SceneObject::Create("instance")->GetTransform());
  SkillSceneData::OnInitSceneData();
  auto hero = Hero();
  ASSERT_TRUE(hero && hero->RootNode);
  EXPECT_EQ(hero->ToString(), "Hero");
  EXPECT_EQ(hero->group, Entity::Group::Friend);
  EXPECT_EQ(Actor::Pool.Count(), 1);
  EXPECT_EQ(hero->GetTransform()->Parent(), models->GetTransform());
  EXPECT_FLOAT_EQ(hero->radius, 1.5f);  // half the larger side
  EXPECT_TRUE(hero->IsInitBounds);
  EXPECT_EQ(hero->RootNode->NameToAnimatorIndex.at("Hero"), 0);
  EXPECT_EQ(hero->RootNode->HashToString.at(Animator::StringToHash("attack")), "attack");
  EXPECT_FALSE(hero->RootNode->Collider);  // a local actor gets no capsule

  // No EntityBehaviour: registered, without a root, and inert.
  auto rock = LocalActor::CreateFromPrefabPath("Assets/Media/Rock.prefab", Entity::Group::Enemy);
  ASSERT_TRUE(rock);
  EXPECT_FALSE(rock->RootNode);
  EXPECT_EQ(rock->ToString(), "null_actor");
  EXPECT_EQ(rock->radius, 0.0f);
  EXPECT_EQ(Actor::Pool.Count(), 2);
  // None of these three calls may dereference the missing root. The position still reads zero
  // after SetPosition, because there is no object to hold it, and the knock-back is not even
  // marked as started.
  rock->SetPosition({1, 1, 1});
  rock->DoKnockBack({1, 0, 0}, 1, false);
  rock->PlayAnimation("Hero", "attack", 0, 1);
  EXPECT_EQ(rock->Position(), Vector3::zero);
  EXPECT_FALSE(rock->knockbackState.isKnockbacking);
  // Destroying a scene object is deferred, so the engine has to step once before the name lookup
  // can be expected to find nothing.
  engine.Step(0.1);
  EXPECT_EQ(SceneObject::Find("Rock"), nullptr);  // the copy was destroyed

  EXPECT_EQ(LocalActor::CreateFromPrefabPath("", Entity::Group::Enemy), nullptr);
  EXPECT_EQ(LocalActor::CreateFromPrefabPath("Assets/Media/None.prefab", Entity::Group::Enemy), nullptr);

  // The base actor's bounds step gives a root without a collider a capsule.
  hero->Actor::CheckAndCreateActorCollider();
  // The qualified call above bypasses virtual dispatch, so Actor's own version runs here and not a
  // LocalActor override. That is why a capsule appears now, although creating the actor left
  // Collider empty.
  auto* capsule = dynamic_cast<CapsuleCollider*>(hero->RootNode->Collider.Get());
  ASSERT_NE(capsule, nullptr);
  EXPECT_EQ(capsule->height, 0.0f);
  EXPECT_EQ(capsule->radius, 0.5f);

  // Disposal destroys the object and leaves the pool, once.
  Handle<SceneObject> object(hero->GetSceneObject());
  // The second call must change nothing. The pool held two actors, hero and rock, so a count of 1
  // afterwards shows that hero was removed once and rock was left alone.
  hero->Dispose();
  hero->Dispose();
  EXPECT_TRUE(hero->isDisposed);
  EXPECT_FALSE(hero->RootNode);
  EXPECT_EQ(Actor::Pool.Count(), 1);
  engine.Step(0.1);
  EXPECT_FALSE(object);
}

TEST_F(PlaybackTest, RegistryConflictsAreLoggedAndTheFirstWins) {
  auto t = ObjectTemplate::FromJson(R"({"name": "Twin", "components": [
    {"type": "EntityBehaviour", "fields": {"Animators": ["A", "B/A"], "AnimatorDatas": [
      {"animationName": "run", "duration": 1, "animatorIndex": 0},
      {"animationName": "run", "duration": 2, "animatorIndex": 0},
      {"animationName": "jump", "animationNameHash": 7, "duration": 1, "animatorIndex": 1},
      {"animationName": "fall", "animationNameHash": 7, "duration": 1, "animatorIndex": 1},
      {"animationName": "fly", "duration": 1, "animatorIndex": 2}]}}],
    "children": [{"name": "A", "components": [{"type": "Animator"}]},
                 {"name": "B", "children": [{"name": "A", "components": [{"type": "Animator"}]}]}]})",
                                    "twin");
  // Started after the JSON is parsed and before the actor is created, so the exact list below
  // holds messages from building the registry and none from loading the template.
  LogCapture log;
  auto twin = LocalActor::CreateFromPrefab(t.get(), Entity::Group::Nature);
  // Five entries give two state errors, after one for the repeated player name. "fly" names player
  // 2, while the players are 0 and 1; it adds no message, so an index out of range is passed over
  // silently.
  EXPECT_EQ(log.Texts(LogLevel::Error),
            (std::vector<std::string>{"Twin has the same animator(A), only one will be setting.",
                                      "Twin has the same state(run) in animator(A), only one will be setting.",
                                      "Animator Hash(7) conflict! Value == fall(ignore) && jump"}));
  EntityBehaviour& root = *twin->RootNode;
  EXPECT_EQ(root.NameToAnimatorIndex.at("A"), 0);
  // The two "run" entries last 1 s and 2 s, so a duration of 1 identifies the first as the one
  // kept.
  EXPECT_FLOAT_EQ(root.m_Animator_NameToData[0].at("run").duration, 1.0f);
  EXPECT_EQ(root.HashToString.at(7), "jump");
  EXPECT_EQ(root.m_Animator_NameToData[1].size(), 2u);  // "fall" is still playable by name

  // A forced rebuild does not report the players against themselves.
  log.Clear();
  // The capture was cleared first, so three messages mean the rebuild started from empty tables
  // and met the same three conflicts. Tables left filled would have made the entries clash with
  // their own earlier copies and raised the count.
  root.Init(true);
  EXPECT_EQ(log.Texts(LogLevel::Error).size(), 3u);
}

TEST_F(PlaybackTest, TheAuthoringStepFindsPlayersParticlesAndTheCollider) {
  auto t = ObjectTemplate::FromJson(R"({"name": "Mage", "components": [
    {"type": "SphereCollider"},
    {"type": "EntityBehaviour", "fields": {"AnimatorDatas": [{"animationName": "cast", "duration": 1}]}}],
    "children": [{"name": "Body", "components": [{"type": "Animator"}, {"type": "ParticleSystem"}]},
                 {"name": "Aura", "active": false, "components": [{"type": "ParticleSystem"}]}]})",
                                    "mage");
  SceneObject* o = t->Instantiate();
  auto* b = o->GetComponent<EntityBehaviour>();
  EXPECT_TRUE(b->Animators.empty());
  b->CollectChildrenBehaviour();
  ASSERT_EQ(b->Animators.size(), 1u);
  EXPECT_EQ(b->Animators[0]->GetSceneObject()->Name(), "Body");
  EXPECT_EQ(b->ParticleSystems.size(), 2u);  // inactive children too
  // The "cast" entry from the template does not survive the collection, and the Body animator
  // declares no states that could replace it. Hand-written AnimatorDatas therefore cannot be
  // expected to last through this step.
  EXPECT_TRUE(b->AnimatorDatas.empty());
  EXPECT_EQ(b->Collider.Get(), o->GetComponent<SphereCollider>());
}

TEST_F(PlaybackTest, PlayingScrubsFreezesAndRunsOn) {
  auto hero = Hero();
  // Duration 2 at passTime 0.5 with speed 0: normalised 0.25, held.
  hero->PlayAnimation("Hero", "attack", 0.5f, 0);
  EXPECT_TRUE(StateOf(*hero).IsName("attack"));
  EXPECT_FLOAT_EQ(StateOf(*hero).normalizedTime, 0.25f);
  // No engine step has run since the call, so PlayAnimation itself has to evaluate the pose. A
  // scrub with speed 0 would otherwise not show until the next frame.
  EXPECT_FLOAT_EQ(PlayerOf(*hero)->EvaluatedNormalizedTime(0), 0.25f);
  engine.Step(0.25);
  EXPECT_FLOAT_EQ(StateOf(*hero).normalizedTime, 0.25f);
  // Speed 1 runs on from there.
  hero->PlayAnimation("Hero", "attack", 0.5f, 1);
  engine.Step(0.25);
  // The step adds 0.25 s of a 2 s state, which is 0.125, to the starting 0.25 and gives 0.375.
  EXPECT_FLOAT_EQ(StateOf(*hero).normalizedTime, 0.375f);

  // Unknown player, unknown state and a state of duration 0 do nothing.
  hero->PlayAnimation("Nobody", "hit", 0, 1);
  hero->PlayAnimation("Hero", "nothing", 0, 1);
  hero->PlayAnimation("Hero", "still", 0, 1);
  // Hero has a single player at index 0, so 3 is out of range. This overload takes an index
  // directly and gets no protection from the name lookup.
  hero->RootNode->PlayAnimation(3, "hit", 0, 1, 0);
  EXPECT_TRUE(StateOf(*hero).IsName("attack"));
}

TEST_F(PlaybackTest, IdleActorsReturnToIdleWhenANonLoopingStateEnds) {
  auto hero = Hero();
  Animator* player = PlayerOf(*hero);
  // attack at 2.2 s of 2: n = 1.1. The next frame plays idle at the overshoot.
  player->Play("attack", 0, 1.1f);
  Frame(0.1f);
  EXPECT_TRUE(StateOf(*hero).IsName("idle"));
  EXPECT_NEAR(StateOf(*hero).normalizedTime, 0.3f, 1e-5);  // (1.1 - 1) x 2 + 0.1 over idle's 1 s
  EXPECT_FLOAT_EQ(player->speed(), 1.0f);

  // A looping state runs by itself...
  player->Play("idle", 0, 0.5f);
  Frame(0.1f);
  // Frame does not advance the engine's animators, so an unchanged 0.5 shows that the manager left
  // the looping state alone. Had it stepped the state as well, a real frame would move the
  // animation twice.
  EXPECT_FLOAT_EQ(StateOf(*hero).normalizedTime, 0.5f);
  // ...but a pause freezes it at its time plus the step, and the frame after resumes it.
  Frame(0.1f, true, false);
  EXPECT_FLOAT_EQ(StateOf(*hero).normalizedTime, 0.6f);
  EXPECT_FLOAT_EQ(player->speed(), 0.0f);
  // The resuming frame still applies its own step: 0.6 plus 0.1 s of a 1 s state is 0.7. Only
  // after that does the player get speed 1 back and run by itself.
  Frame(0.1f, false, true);
  EXPECT_FLOAT_EQ(StateOf(*hero).normalizedTime, 0.7f);
  EXPECT_FLOAT_EQ(player->speed(), 1.0f);

  // An actor that plays a skill is its display's business.
  LocalSkillDisplayConfig config;
  // Binding a display takes the actor out of the idle handling. The attack state set next is at
  // 1.5, well past its end, and would otherwise be replaced by idle as in the first part.
  auto display = LocalSkillDisplay::Create(hero.get(), &config);
  player->Play("attack", 0, 1.5f);
  Frame(0.1f);
  EXPECT_TRUE(StateOf(*hero).IsName("attack"));

  // Extensions run after each idle actor's own step, in order.
  display->Dispose();
  std::vector<std::string> calls;
  // The list belongs to the manager singleton and the lambdas capture the local vector by
  // reference, so it must be cleared before this test returns. The display was disposed above
  // because extensions run for idle actors.
  auto& extensions = ActorManager::Instance()->ExtensionUpdateFuncs;
  extensions.push_back([&](Actor* a, float dt, bool, bool) { calls.push_back(a->ToString() + std::to_string(dt)); });
  extensions.push_back([&](Actor*, float, bool, bool) { calls.push_back("second"); });
  Frame(0.5f);
  EXPECT_EQ(calls, (std::vector<std::string>{"Hero0.500000", "second"}));
  extensions.clear();
}

// The duration follows from distance over speed: 1 unit at 30 units per second takes 1/30 s, so
// two frames of 1/60 s cover 0.5 each and the third must add nothing.
TEST_F(PlaybackTest, KnockBackCoversItsDistanceAndStops) {
  auto hero = Hero({1, 1, 0});
  hero->DoKnockBack({30, 0, 0}, 1, true);
  EXPECT_TRUE(hero->knockbackState.isPenetrate);
  Frame(1.0f / 60);
  EXPECT_NEAR(hero->Position().x, 1.5f, 1e-5);
  EXPECT_TRUE(hero->knockbackState.isKnockbacking);
  Frame(1.0f / 60);
  EXPECT_FALSE(hero->knockbackState.isKnockbacking);
  // The pass time ends on the duration itself, so the last step cannot carry the actor beyond the
  // requested distance even when frame times do not divide it evenly.
  EXPECT_FLOAT_EQ(hero->knockbackState.knockbackPassTime, 1.0f / 30);
  EXPECT_NEAR(hero->Position().x, 2.0f, 1e-5);
  EXPECT_FLOAT_EQ(hero->Position().y, 1.0f);
  Frame(1.0f / 60);
  EXPECT_NEAR(hero->Position().x, 2.0f, 1e-5);

  // Time below the start holds it there; a zero velocity ends at once.
  hero->DoKnockBack({0, 30, 0}, 1, false);
  // The knock-back is at time 0 here, so a step of -1 would make its time negative. It is held at
  // 0 and stays active, which lets the clock run backwards and forwards again without losing the
  // knock-back.
  hero->UpdateKnockBack(-1, false, false);
  EXPECT_EQ(hero->knockbackState.knockbackPassTime, 0.0f);
  EXPECT_TRUE(hero->knockbackState.isKnockbacking);
  hero->DoKnockBack({}, 1, false);
  hero->UpdateKnockBack(0.1f, false, false);
  // With zero speed, distance over speed gives no finite duration. Ending in the first step keeps
  // the actor from being stuck in a knock-back and keeps a bad value out of its position, which
  // stays at x = 2.
  EXPECT_FALSE(hero->knockbackState.isKnockbacking);
  EXPECT_NEAR(hero->Position().x, 2.0f, 1e-5);

  // The configuration's directions.
  KnockBackCfg back;
  back.knockBackSpeed = 10;
  back.OnKnockBack({2, 4, 9}, hero.get(), {});  // from straight below, z ignored
  // The hero stands at (2, 1) and the hit comes from (2, 4), so the direction away from it is (0,
  // -3). Normalised and multiplied by the speed 10 this gives (0, -10); the 9 in z would have
  // tilted it if it counted.
  EXPECT_NEAR(hero->knockbackState.knockbackVelocity.y, -10, 1e-4);
  back.knockBackType = KnockBackCfg::KnockBackType::ByWorldSpaceAngle;
  back.WorldSpaceAngleDegree = 180;
  back.OnKnockBack({}, hero.get(), {});
  // 180 degrees gives -x.
  EXPECT_NEAR(hero->knockbackState.knockbackVelocity.x, -10, 1e-4);
  back.knockBackType = KnockBackCfg::KnockBackType::FollowMotion;
  back.OnKnockBack({}, hero.get(), {0, 0, 5});  // no direction in the plane: a random one
  // The direction is random here, so the length and the zero z are what can be checked.
  // Normalising the flattened (0, 0) motion would instead have given no push at all.
  EXPECT_NEAR(hero->knockbackState.knockbackVelocity.magnitude(), 10, 1e-4);
  EXPECT_EQ(hero->knockbackState.knockbackVelocity.z, 0.0f);
}

TEST_F(PlaybackTest, EffectsLiveTheirLifetimeAndStepTheirParticles) {
  SceneObject* effects = SceneObject::Create("Effects");
  effects->GetTransform()->SetParent(SceneObject::Create("instance")->GetTransform());
  SkillSceneData::OnInitSceneData();
  auto fx = LocalFxObject::CreateFromPrefabPath("Assets/Media/Spark.prefab");
  auto early = LocalFxObject::CreateFromPrefabPath("Assets/Media/Spark.prefab");
  auto owned = LocalFxObject::CreateFromPrefabPath("Assets/Media/Spark.prefab");
  ASSERT_TRUE(fx && early && owned);
  EXPECT_EQ(fx->GetTransform()->Parent(), effects->GetTransform());
  EXPECT_EQ(fx->MaxLifeTime, 3.0f);
  // An effect under skill control is skipped by the manager's clock: its PassTime stays 0 and it
  // outlives the 3 s limit. Something else then has to dispose it, either its owning display or
  // Clear.
  owned->isUnderSkillControl = true;
  // A head start of 0.5 brings this effect to 3.5 after three frames of 1 s, past its life of 3,
  // while fx stands at exactly 3 and survives until the next step. The limit itself still counts
  // as alive.
  early->PassTime = 0.5f;
  Frame(1);
  Frame(1);
  Frame(1);  // 3: not past the life yet
  EXPECT_FALSE(fx->isDisposed);
  Frame(0.25f);
  EXPECT_TRUE(fx->isDisposed);
  EXPECT_TRUE(early->isDisposed);
  EXPECT_FALSE(owned->isDisposed);
  EXPECT_EQ(owned->PassTime, 0.0f);
  EXPECT_EQ(FxObject::Pool.Count(), 1);

  // A step below 0 disposes too.
  auto back = LocalFxObject::CreateFromPrefabPath("Assets/Media/Spark.prefab");
  Frame(-0.1f);
  EXPECT_TRUE(back->isDisposed);

  // Paused frames scrub the particles to the effect's clock.
  auto scrub = LocalFxObject::CreateFromPrefabPath("Assets/Media/Spark.prefab");
  ParticleSystem* ps = scrub->RootNode->ParticleSystems[0].Get();
  scrub->PassTime = 0.5f;
  Frame(0.25f, true, false);
  EXPECT_TRUE(ps->isPaused());
  // The effect's clock goes from 0.5 to 0.75 in this frame and the particles are set to that same
  // time. They take the effect's time and do not run on their own while paused.
  EXPECT_FLOAT_EQ(ps->time(), 0.75f);
  Frame(0.0f, false, true);
  EXPECT_TRUE(ps->isPlaying());

  // Clear spares nothing: the effect under skill control, which the lifetime check passes over, is
  // disposed as well.
  FxObjectManager::Instance()->Clear();
  EXPECT_EQ(FxObject::Pool.Count(), 0);
  EXPECT_TRUE(owned->isDisposed);
}

// Records what the display hands to each step.
class ProbeEvent : public SkillEventBase {
 public:
  CORVID_SKILL_RECORD(ProbeEvent)
  void OnUpdate(SkillUpdateParam& p) override {
    seen.push_back({p.PastTime, p.LastPastTime, p.DeltaTime});
    // index must match the event's position in the configuration. The check ties the refData
    // handed to the event to the display's slot of that number, so a mix-up between two events'
    // runtime data would show here.
    EXPECT_EQ(p.Display->Events[index].get(), p.refData);
    // Entities put into this list belong to the event's runtime data. The display disposes them
    // when it switches to another configuration, so an event need not track them itself.
    if (spawn) p.refData->entitiesUnderControl.push_back(spawn());
  }
  struct Seen {
    float past, last, dt;
  };
  size_t index = 0;
  std::vector<Seen> seen;
  std::function<std::shared_ptr<Entity>()> spawn;
};

TEST_F(PlaybackTest, DisplaysRunTheirClockBackAndForthAndRefreshOnANewConfiguration) {
  auto hero = Hero();
  auto enemy = Hero({3, 4, 0});
  LocalSkillDisplayConfig config;
  config.SelectUnit = enemy.get();
  // The configuration owns the event and the returned pointer is a view for the checks. The
  // display also refers to the configuration's events by pointer, so the configuration has to
  // outlive it.
  auto* probe = static_cast<ProbeEvent*>(config.AddEvent(std::make_unique<ProbeEvent>()));
  auto* off = static_cast<ProbeEvent*>(config.AddEvent(std::make_unique<ProbeEvent>()));
  off->index = 1;
  // A disabled event still gets its slot in display->Events, which keeps slot numbers equal to
  // configuration positions. It merely receives no OnUpdate.
  off->SetEnable(false);

  EXPECT_EQ(LocalSkillDisplay::Create(nullptr, &config), nullptr);
  auto display = LocalSkillDisplay::Create(hero.get(), &config);
  ASSERT_TRUE(display);
  EXPECT_EQ(hero->bindSkillDisplay, display.get());
  EXPECT_EQ(SkillDisplay::Pool.Count(), 1);
  ASSERT_EQ(display->Events.size(), 2u);
  EXPECT_EQ(display->Events[0]->eventConfig, probe);
  EXPECT_NE(dynamic_cast<LocalSkillEventRefData*>(display->Events[0].get()), nullptr);
  EXPECT_EQ(display->Target, enemy.get());
  EXPECT_EQ(display->SelectPosition, Vector3(3, 4, 0));

  Frame(0.5f);
  Frame(-1.0f);
  Frame(1.0f);
  ASSERT_EQ(probe->seen.size(), 3u);
  // The display's own clock is not clamped: 0.5, then -0.5, then 0.5. PastTime is reported as at
  // least 0, but LastPastTime passes on the raw -0.5 in the third step, so events must cope with a
  // negative last time.
  EXPECT_FLOAT_EQ(probe->seen[1].past, 0.0f);
  EXPECT_FLOAT_EQ(probe->seen[1].last, 0.5f);
  EXPECT_FLOAT_EQ(probe->seen[1].dt, -1.0f);
  EXPECT_FLOAT_EQ(probe->seen[2].past, 0.5f);
  EXPECT_FLOAT_EQ(probe->seen[2].last, -0.5f);
  EXPECT_FLOAT_EQ(display->PassTime, 0.5f);
  EXPECT_TRUE(off->seen.empty());

  // The same configuration keeps everything; another disposes what the events made.
  probe->spawn = [this] { return LocalFxObject::CreateFromPrefabPath("Assets/Media/Spark.prefab"); };
  Frame(0.25f);
  probe->spawn = nullptr;
  // Holding a shared pointer keeps the effect readable after the switch below, so the test can ask
  // whether it was disposed even though the display has dropped it.
  auto spawned = display->Events[0]->entitiesUnderControl.at(0);
  display->Events[0]->entitiesUnderControl.push_back(nullptr);  // empty slots are skipped
  display->SetDisplayConfig(&config);
  EXPECT_FLOAT_EQ(display->PassTime, 0.75f);
  EXPECT_FALSE(spawned->isDisposed);
  LocalSkillDisplayConfig other;
  other.SelectTargetType = LocalSkillDisplayConfig::TargetType::Position;
  other.SelectPosition = {7, 0, 0};
  display->SetDisplayConfig(&other);
  EXPECT_TRUE(spawned->isDisposed);
  // The switch restarts the clock and rebuilds the runtime data from the new configuration, which
  // has no events. Target is null because the new type aims at a position and not at a unit.
  EXPECT_EQ(display->PassTime, 0.0f);
  EXPECT_TRUE(display->Events.empty());
  EXPECT_EQ(display->Target, nullptr);
  EXPECT_EQ(display->SelectPosition, Vector3(7, 0, 0));

  // Without a configuration a step reports false.
  display->SetDisplayConfig(nullptr);
  EXPECT_FALSE(display->OnUpdate(0.1f, false, false));

  // Disposing the owner disposes its display, with the display's materials.
  auto material = Material::Create("Unlit/Color");
  // The local shared pointer still owns the material when the handle is checked, so the handle
  // reads false because the display destroyed the material explicitly, not because the last
  // reference went away.
  Handle<Material> m(material.get());
  display->tempMaterials.push_back(material);
  hero->Dispose();
  EXPECT_TRUE(display->isDisposed);
  EXPECT_FALSE(m);
  EXPECT_EQ(SkillDisplay::Pool.Count(), 0);
  EXPECT_EQ(hero->bindSkillDisplay, nullptr);
}

TEST_F(PlaybackTest, NodeTargetsAimAtThePointTheUnitTheOwnerOrThePreview) {
  auto owner = Hero({1, 1, 0});
  auto unit = Hero({4, 5, 0});
  auto preview = Hero({1, -3, 0});
  LocalSkillDisplayConfig config;
  config.SelectUnit = unit.get();
  auto display = LocalSkillDisplay::Create(owner.get(), &config);
  using T = NodeTargetType;
  EXPECT_EQ(NodeTarget::GetTargetPosition(T::FromTargetType, display.get(), preview.get()), Vector3(4, 5, 0));
  EXPECT_EQ(NodeTarget::GetTargetPosition(T::Owner, display.get(), preview.get()), Vector3(1, 1, 0));
  EXPECT_EQ(NodeTarget::GetTargetPosition(T::Other, display.get(), preview.get()), Vector3(1, -3, 0));
  EXPECT_EQ(NodeTarget::GetTargetPosition(T::Other, display.get(), nullptr), Vector3::zero);
  EXPECT_EQ(NodeTarget::GetTarget(T::FromTargetType, display.get(), nullptr), unit.get());
  EXPECT_EQ(NodeTarget::GetTarget(T::Owner, display.get(), nullptr), owner.get());
  // Other yields a position and a direction from the preview actor, yet no target. Code that needs
  // an actor must handle null even where GetTargetPosition gives a usable point.
  EXPECT_EQ(NodeTarget::GetTarget(T::Other, display.get(), preview.get()), nullptr);
  // Directions from the owner: (3, 4) and (0, -4), normalised.
  Vector3 d = NodeTarget::GetTargetDir(T::Owner, display.get(), nullptr);
  // The Owner type does not aim the owner at itself, which would be a zero vector. It aims at the
  // selected unit: (4, 5) minus (1, 1) is (3, 4), of length 5.
  EXPECT_NEAR(d.x, 0.6f, 1e-5);
  EXPECT_NEAR(d.y, 0.8f, 1e-5);
  EXPECT_EQ(NodeTarget::GetTargetDir(T::Other, display.get(), preview.get()), Vector3(0, -1, 0));
  // The cast makes a value outside the enumerators used here. It must fall back to the default
  // forward direction and not leave the result undefined.
  EXPECT_EQ(NodeTarget::GetTargetDir(T(7), display.get(), nullptr), SkillSceneData::Forward);
  // No display.
  EXPECT_EQ(NodeTarget::GetTargetPosition(T::Owner, nullptr, preview.get()), Vector3::zero);
  EXPECT_EQ(NodeTarget::GetTarget(T::Owner, nullptr, nullptr), nullptr);
  EXPECT_EQ(NodeTarget::GetTargetDir(T::Owner, nullptr, nullptr), SkillSceneData::Forward);
}

TEST_F(PlaybackTest, ManagerClearDisposesEveryDisplayAndFreesThemAtTheFrameEnd) {
  auto hero = Hero();
  LocalSkillDisplayConfig config;
  std::weak_ptr<LocalSkillDisplay> a = LocalSkillDisplay::Create(hero.get(), &config);
  // The actor's temporary shared pointer ends with this statement, so the actor and its display go
  // on living through the runtime's references.
  std::weak_ptr<LocalSkillDisplay> b = LocalSkillDisplay::Create(Hero().get(), &config);
  EXPECT_FALSE(a.expired());  // held by the runtime, not by the caller
  SkillManager::Instance()->Clear();
  EXPECT_EQ(SkillDisplay::Pool.Count(), 0);
  EXPECT_EQ(hero->bindSkillDisplay, nullptr);
  EXPECT_FALSE(a.expired());  // disposal inside a frame frees nothing yet
  // A step of 0 moves no clock but still reaches the end of a frame, where the runtime drops its
  // references to disposed objects. Until then a caller further up the stack can go on using them.
  Frame(0);
  EXPECT_TRUE(a.expired());
  EXPECT_TRUE(b.expired());
}

// An earlier display outlives the owner that a newer one was bound to: it
// reads its owner as none then, and keeps nothing of the actor alive.
TEST_F(PlaybackTest, AnEarlierDisplayReadsItsDisposedOwnerAsNone) {
  LocalSkillDisplayConfig config;
  std::weak_ptr<LocalActor> owner;
  std::shared_ptr<LocalSkillDisplay> first;
  {
    auto hero = Hero();
    owner = hero;
    first = LocalSkillDisplay::Create(hero.get(), &config);
    auto second = LocalSkillDisplay::Create(hero.get(), &config);  // now the bound one
    EXPECT_EQ(first->SkillOwnerInstance, hero.get());
    hero->Dispose();
    EXPECT_TRUE(second->isDisposed);
    EXPECT_FALSE(first->isDisposed);
  }
  EXPECT_EQ(first->SkillOwnerInstance, nullptr);
  Frame(0.1f);  // the runtime lets go of the actor
  EXPECT_TRUE(owner.expired());
  EXPECT_TRUE(first->OnUpdate(0.1f, false, false));
  first->Dispose();
}

// What events and configurations hold across frames (the chosen unit, an
// event's preview target) reads as none once that actor is disposed, and
// a display made afterwards aims at nobody.
TEST_F(PlaybackTest, ActorsHeldAcrossFramesReadAsNoneOnceDisposed) {
  auto hero = Hero();
  auto enemy = Hero({3, 4, 0});
  std::weak_ptr<LocalActor> gone = enemy;
  LocalSkillDisplayConfig config;
  config.SelectUnit = enemy.get();
  auto* fx = static_cast<PlayFxEvent*>(config.AddEvent(std::make_unique<PlayFxEvent>()));
  auto* move = static_cast<PlayMoveEvent*>(config.AddEvent(std::make_unique<PlayMoveEvent>()));
  auto* area = static_cast<AttackCircleEvent*>(config.AddEvent(std::make_unique<AttackCircleEvent>()));
  for (HeldRef<Actor>* ref : {&fx->PreviewTarget, &move->PreviewTarget, &area->PreviewTarget}) *ref = enemy.get();
  EXPECT_EQ(config.SelectUnit, enemy.get());
  EXPECT_EQ(fx->PreviewTarget, enemy.get());

  enemy->Dispose();
  enemy.reset();
  Frame(0);
  ASSERT_TRUE(gone.expired());  // its memory is gone: a pointer to it would dangle
  EXPECT_EQ(config.SelectUnit, nullptr);
  for (const HeldRef<Actor>* ref : {&fx->PreviewTarget, &move->PreviewTarget, &area->PreviewTarget})
    EXPECT_EQ(*ref, nullptr);
  auto display = LocalSkillDisplay::Create(hero.get(), &config);
  ASSERT_TRUE(display);
  EXPECT_EQ(display->Target, nullptr);
  EXPECT_TRUE(display->OnUpdate(0.1f, false, false));
}

TEST_F(PlaybackTest, DelayedHitsReactAfterTheirDelayOrAtOnce) {
  HitCfg hit;
  hit.hitAnimation = "hit";
  struct Case {
    float delay, passTime, reactsAfter;
  };
  // passTime is the time since the hit moment, so -0.1 places the hit 0.1 s ahead. With a delay of
  // 0.3 the reaction falls 0.4 s from now: the first frame of 0.35 reaches 0.25, the second
  // reaches 0.3. The animation then starts at 0.3 of 0.5 s, or 0.6.
  for (Case c : {Case{0.3f, -0.1f, 0.4f}, Case{0.0f, -0.1f, 0.1f}}) {
    SCOPED_TRACE(c.delay);
    auto target = Hero();
    hit.hitLogicDelayTime = c.delay;
    auto action = ActorDelayHitUpdateEvent::Create(target.get(), {}, {}, &hit, c.passTime, false, false);
    ASSERT_TRUE(action);
    EXPECT_EQ(UpdateEvent::ActivedEvents.Count(), 1);
    Frame(c.reactsAfter - 0.05f);
    EXPECT_TRUE(StateOf(*target).IsName("idle"));
    Frame(0.05f);
    EXPECT_TRUE(StateOf(*target).IsName("hit"));
    // Shown at the time since the hit moment: the delay into the animation.
    EXPECT_NEAR(StateOf(*target).normalizedTime, c.delay / 0.5f, 1e-4);
    EXPECT_TRUE(action->isDisposed);
    // Disposal drops the reference to the target, so a finished action that someone still holds
    // does not keep the actor alive.
    EXPECT_FALSE(action->targetActor);
    EXPECT_EQ(UpdateEvent::ActivedEvents.Count(), 0);
    target->Dispose();
  }

  // No delay, no lateness: at once and never queued; with a knock-back.
  auto target = Hero({0, 2, 0});
  hit.hitLogicDelayTime = 0;
  hit.isKnockback = true;
  hit.knockBackCfg = std::make_unique<KnockBackCfg>();
  // A null result here means the work is already done, not that it failed. Callers cannot use it
  // to tell an immediate hit from the null target tested below.
  EXPECT_EQ(ActorDelayHitUpdateEvent::Create(target.get(), {0, 0, 0}, {}, &hit, 0, true, false), nullptr);
  EXPECT_EQ(UpdateEvent::ActivedEvents.Count(), 0);
  EXPECT_TRUE(StateOf(*target).IsName("hit"));
  EXPECT_EQ(PlayerOf(*target)->speed(), 0.0f);  // paused: the pose is frozen
  EXPECT_TRUE(target->knockbackState.isKnockbacking);
  EXPECT_NEAR(target->knockbackState.knockbackVelocity.y, 30, 1e-4);
  EXPECT_EQ(ActorDelayHitUpdateEvent::Create(nullptr, {}, {}, &hit, 0, false, false), nullptr);
}

TEST_F(PlaybackTest, DelayedHitShowsTheDebugMarkerWhenAsked) {
  // The debug marker has a fixed path of its own. Pointing that key at the Spark template lets it
  // load without another prefab.
  templates_["Base/Effects/Prefabs/Skill/damage_text.prefab"] = templates_["Spark.prefab"];
  SkillSceneData::isShowGizmo = true;
  auto target = Hero({1, 0, 0});
  HitCfg hit;
  hit.hitLifeTime = 2;
  hit.hitPosition = {0, 1, 0};
  hit.hitScale = {3, 3, 3};
  ActorDelayHitUpdateEvent::Create(target.get(), {}, {1, 0, 0}, &hit, 0, false, false);
  // The same configuration is changed between the two calls, and the first marker keeps its world
  // placement, so the transform type is read while the marker is being created.
  hit.TransformType = FxTransformType::FromAttackDir;
  ActorDelayHitUpdateEvent::Create(target.get(), {}, {1, 0, 0}, &hit, 0, false, false);
  ASSERT_EQ(FxObject::Pool.Count(), 2);
  FxObject* world = FxObject::Pool[0];
  FxObject* turned = FxObject::Pool[1];
  EXPECT_EQ(world->MaxLifeTime, 2.0f);
  EXPECT_EQ(world->GetTransform()->LocalScale(), Vector3::one);
  // The world marker adds the offset unturned, (1, 0) + (0, 1) = (1, 1), and leaves hitScale
  // unused. The other marker turns the offset to (1, 0), lands on (2, 0) and does take the scale
  // of 3.
  EXPECT_EQ(world->GetTransform()->Position(), Vector3(1, 1, 0));
  EXPECT_EQ(turned->GetTransform()->LocalScale(), Vector3(3, 3, 3));
  Vector3 p = turned->GetTransform()->Position();  // (0, 1) turned to face +x is (1, 0)
  EXPECT_NEAR(p.x, 2, 1e-5);
  EXPECT_NEAR(p.y, 0, 1e-5);
}

// Counts its steps; done after `steps` of them; may queue another when stepped.
class CountingAction : public UpdateEvent {
 public:
  static std::shared_ptr<CountingAction> Make(int steps) {
    auto a = MakeHeld<CountingAction>();
    a->left = steps;
    Queue(a.get());
    return a;
  }
  bool OnUpdate(float, bool, bool) override {
    ++stepped;
    // exchange empties the member before the call, so the callback runs once, and it may queue
    // actions or set a new callback without disturbing the one being run.
    if (then) std::exchange(then, nullptr)();
    // The return value tells the queue whether to keep the action: with left = 2 the first step
    // returns true and the second false, so Make(n) gives n steps. An action with 1 finishes in
    // its first.
    return --left > 0;
  }
  int left = 0;
  int stepped = 0;
  std::function<void()> then;
};

TEST_F(PlaybackTest, TheQueueStepsTheActionMovedIntoAFinishedOnesSlot) {
  auto done = CountingAction::Make(1);
  auto middle = CountingAction::Make(2);
  auto last = CountingAction::Make(2);
  std::shared_ptr<CountingAction> late;
  middle->then = [&] { late = CountingAction::Make(1); };
  // The slots start as done, middle, last. done finishes and last takes slot 0, which must be
  // looked at again before moving on; then middle runs in slot 1 and queues late into slot 2. A
  // pass that advanced after the removal, or fixed its length at the start, would miss one of
  // them.
  UpdateEvent::DoUpdate(0.1f, false, false);
  EXPECT_EQ(done->stepped, 1);
  EXPECT_TRUE(done->isDisposed);
  EXPECT_EQ(middle->stepped, 1);
  EXPECT_EQ(last->stepped, 1);  // moved into slot 0 and still stepped in this pass
  ASSERT_TRUE(late);
  EXPECT_EQ(late->stepped, 1);  // queued during the pass, stepped in it
  // late had a single step and is already gone, leaving middle and last with one step each.
  EXPECT_EQ(UpdateEvent::ActivedEvents.Count(), 2);
  UpdateEvent::ClearEvents();
  EXPECT_TRUE(middle->isDisposed && last->isDisposed);
  EXPECT_EQ(UpdateEvent::ActivedEvents.Count(), 0);
}

TEST_F(PlaybackTest, MovesTowardsActorsStopWhenTheyTouch) {
  auto mover = Hero({0, 0, 0});   // radius 1.5
  auto target = Hero({10, 0, 0});
  auto move = ActorMoveUpdateEvents::Create(mover.get(), target.get(), {}, 2, 0, 0.5f);
  ASSERT_TRUE(move);
  // The start offset of 0.5 s is caught up during Create: at speed 2 the mover is already 1 unit
  // along. curPosition still holds the starting point at that moment.
  EXPECT_NEAR(mover->Position().x, 1, 1e-5);  // the part of the step after the start
  EXPECT_EQ(move->curPosition, Vector3::zero);
  target->SetPosition({0, 6, 0});  // followed as it goes
  Frame(1);
  Vector3 p = mover->Position();
  // The step starts at (1, 0) and heads for the target's new place (0, 6), a distance of about
  // 6.08. Two units of travel leave about 4.08, so the direction has been taken anew from where
  // the target is now.
  EXPECT_NEAR((Vector3(0, 6, 0) - p).magnitude(), Vector3(-1, 6, 0).magnitude() - 2, 1e-4);
  Frame(10);
  EXPECT_TRUE(move->isDisposed);
  // A step of 20 units would overshoot by far. The move stops where the centres are 3 apart, the
  // sum of the two radii of 1.5.
  EXPECT_NEAR((target->Position() - mover->Position()).magnitude(), 3, 1e-4);  // touching

  // Radii that overlap push the mover back out, and the move ends in that step.
  target->SetPosition(mover->Position() + Vector3(1, 0, 0));
  auto overlap = ActorMoveUpdateEvents::Create(mover.get(), target.get(), {}, 0, 0, 0);
  Frame(0.1f);
  EXPECT_TRUE(overlap->isDisposed);
  EXPECT_NEAR((target->Position() - mover->Position()).magnitude(), 3, 1e-4);

  // Exactly on the mover there is no direction: the move ends without moving.
  target->SetPosition(mover->Position());
  Vector3 before = mover->Position();
  // The offset of 0.1 makes Create take a first step, and that step already ends the move, so
  // there is nothing to queue and the result is null. Normalising the zero distance must not reach
  // the position.
  EXPECT_EQ(ActorMoveUpdateEvents::Create(mover.get(), target.get(), {}, 5, 0, 0.1f), nullptr);
  EXPECT_EQ(mover->Position(), before);
  // A point (no target actor), with acceleration: s = v dt + a dt^2 / 2.
  mover->SetPosition({});
  auto toPoint = ActorMoveUpdateEvents::Create(mover.get(), nullptr, {0, 100, 0}, 1, 2, 0);
  Frame(1);
  // With v = 1, a = 2 and dt = 1 the distance is 1 + 1 = 2. Using the new speed of 3 for the whole
  // step would have given 3.
  EXPECT_NEAR(mover->Position().y, 2, 1e-5);
  EXPECT_FLOAT_EQ(toPoint->curSpeed, 3);
  EXPECT_EQ(ActorMoveUpdateEvents::Create(nullptr, nullptr, {}, 1, 0, 0), nullptr);
}

TEST_F(PlaybackTest, CurveMovesFollowTheirCurveToAPointFromTheTarget) {
  auto mover = Hero();
  auto target = Hero({0, 10, 0});
  AnimationCurve curve = AnimationCurve::Linear(0, 0, 1, 1);
  auto move = ActorMoveDirUpdateEvents::Create(mover.get(), target.get(), {1, 0, 0}, 4, &curve, 2, 0);
  ASSERT_TRUE(move);
  // The end point is the target's position plus the direction times the distance: (0, 10) + 4 x
  // (1, 0).
  EXPECT_EQ(move->targetPosition, Vector3(4, 10, 0));
  Frame(1);
  // Halfway through the 2 s the linear curve gives 0.5, and half of the way from (0, 0) to (4, 10)
  // is (2, 5).
  EXPECT_NEAR(mover->Position().x, 2, 1e-5);
  EXPECT_NEAR(mover->Position().y, 5, 1e-5);
  Frame(1);
  EXPECT_TRUE(move->isDisposed);
  EXPECT_EQ(mover->Position(), Vector3(4, 10, 0));

  // totalTime 0: at the curve's value at 0 and done in its first step.
  AnimationCurve raised = AnimationCurve::Constant(0, 1, 0.5f);
  mover->SetPosition({});
  auto instant = ActorMoveDirUpdateEvents::Create(mover.get(), target.get(), {}, 0, &raised, 0, 0);
  Frame(0.1f);
  EXPECT_TRUE(instant->isDisposed);
  // A total time of 0 leaves no progress to divide, so the curve is read at 0. Its constant 0.5
  // puts the mover halfway to y = 10; finishing the move does not force it onto the target.
  EXPECT_NEAR(mover->Position().y, 5, 1e-5);
  // Finished within the offset, or without a target: none.
  EXPECT_EQ(ActorMoveDirUpdateEvents::Create(mover.get(), target.get(), {}, 0, &curve, 0.5f, 1), nullptr);
  EXPECT_EQ(ActorMoveDirUpdateEvents::Create(mover.get(), nullptr, {}, 1, &curve, 1, 0), nullptr);
}

TEST_F(PlaybackTest, NonFiniteStepsCountAsZeroAndAreLoggedOnce) {
  ResetProcessState();
  auto mover = Hero();
  auto move = ActorMoveUpdateEvents::Create(mover.get(), nullptr, {0, 10, 0}, 1, 0, 0);
  auto knocked = Hero();
  knocked->DoKnockBack({1, 0, 0}, 1, false);
  auto fx = LocalFxObject::CreateFromPrefabPath("Assets/Media/Spark.prefab");
  LocalSkillDisplayConfig config;
  auto display = LocalSkillDisplay::Create(Hero().get(), &config);
  LogCapture log;
  Frame(NAN);
  Frame(INFINITY);
  Frame(-INFINITY);
  EXPECT_EQ(log.Texts(LogLevel::Warning).size(), 1u);
  EXPECT_EQ(display->PassTime, 0.0f);
  EXPECT_EQ(fx->PassTime, 0.0f);
  EXPECT_EQ(mover->Position(), Vector3::zero);
  EXPECT_EQ(knocked->Position(), Vector3::zero);
  Frame(0.5f);  // and later steps still end what was started
  Frame(0.5f);
  EXPECT_FALSE(knocked->knockbackState.isKnockbacking);
  EXPECT_NEAR(knocked->Position().x, 1, 1e-5);
  EXPECT_NEAR(mover->Position().y, 1, 1e-5);
  EXPECT_FALSE(move->isDisposed);
}

TEST_F(PlaybackTest, ScenesCarryTheUpdaterAndTheCurves) {
  auto scene = Scene::FromJson(R"({"objects": [{"name": "Editor", "components": [
    {"type": "EditorSceneUpdater"},
    {"type": "CurveContainer", "fields": {"allCurves": [
      {"name": "rise", "curve": {"KeyFrames": [{"time": 0, "value": 0}, {"time": 1, "value": 2}]}},
      {"name": "rise", "curve": {}}]}}]}]})",
                               "editor.json");
  SceneObject* o = scene->Instantiate().at(0);
  auto* updater = o->GetComponent<EditorSceneUpdater>();
  ASSERT_NE(updater, nullptr);
  ASSERT_EQ(CurveContainer::Instance.Get(), o->GetComponent<CurveContainer>());
  const AnimationCurve* rise = CurveContainer::Instance->FindCurve("rise");
  ASSERT_NE(rise, nullptr);
  // The second "rise" has no keys, so a length of 2 tells the two apart.
  EXPECT_EQ(rise->length(), 2u);  // the first of that name
  EXPECT_EQ(CurveContainer::Instance->FindCurve("fall"), nullptr);

  // Driving the skill system from the scene's frames.
  engine.Step(0.25);  // no callback yet: nothing happens
  auto hero = Hero();
  hero->DoKnockBack({1, 0, 0}, 10, false);
  // From here the engine's steps drive the skill system through the component, with no call to
  // Frame. Two steps of 0.25 s at speed 1 move the actor 0.5; a callback run twice per frame would
  // double that.
  updater->mUpdateFunc = [](float dt) { SkillEditorLogicManager::Instance()->SystemUpdate(dt, false, false); };
  engine.Step(0.25);
  engine.Step(0.25);
  EXPECT_NEAR(hero->Position().x, 0.5f, 1e-5);
}

}  // namespace
}  // namespace corvid::Skill
