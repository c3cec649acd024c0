// Skill playback per frame: 1,000 live displays of 20 events each on 1,000
// actors, 10,000 idle actors and 5,000 effects stepped by SystemUpdate, with
// the heap allocations of the steady state counted (operator new is
// replaced); and creating and disposing 10,000 actors from one template.
// Goals: <= 30 ns per event step, <= 40 ns per idle actor step, 0 allocations
// a frame; <= 5 us per actor made and disposed.
#include <benchmark/benchmark.h>

#include "platform/core/engine_loop.h"
#include "platform/core/scene.h"
#include "skill/actor_manager.h"
#include "skill/entity.h"
#include "skill/skill_display.h"
#include "skill/skill_manager.h"
#include "skill/skill_module.h"
#include "skill/update_event.h"

#include "heap_count.h"

using namespace corvid;
using namespace corvid::Skill;

namespace {

constexpr int kDisplays = 1000;
constexpr int kEvents = 20;
constexpr int kIdle = 10000;
constexpr int kEffects = 5000;
constexpr float kDt = 1.0f / 60;

constexpr const char* kHero = R"({"name": "Hero", "components": [
  {"type": "RectTransform", "fields": {"sizeDelta": [1, 1]}},
  {"type": "Animator", "fields": {"layers": [{"name": "Base", "defaultState": "idle", "states": [
    {"name": "idle", "length": 1, "loop": true}, {"name": "attack", "length": 1.5}, {"name": "hit", "length": 0.5}]}]}},
  {"type": "EntityBehaviour", "fields": {"Animators": [""], "AnimatorDatas": [
    {"animationName": "idle", "duration": 1, "isLoop": true},
    {"animationName": "attack", "duration": 1.5},
    {"animationName": "hit", "duration": 0.5}]}}]})";
constexpr const char* kSpark = R"({"name": "Spark", "components": [
  {"type": "ParticleSystem", "fields": {"duration": 1}},
  {"type": "EntityBehaviour", "fields": {"ParticleSystems": [""]}}]})";

// One battle: the engine, the managers and every entity of the benchmark.
struct Battle {
  Battle() {
    InstallSkillModule();
    SkillSystemHost::BringUp();
    hero = ObjectTemplate::FromJson(kHero, "hero");
    spark = ObjectTemplate::FromJson(kSpark, "spark");
    config = std::make_unique<LocalSkillDisplayConfig>();
    static const char* kTypes[] = {"PlayAnimationEvent", "PlayFxEvent", "PlaySoundEvent", "PlayMoveEvent",
                                   "CreateBulletEvent", "AttackCircleEvent", "StiffEvent", "AddBuffEvent"};
    for (int i = 0; i < kEvents; ++i) {
      auto e = config->CreateSkillEvent(kTypes[i % 8]);
      e->SetTime(0.1f * float(i));
      config->AddEvent(std::move(e));
    }
    for (int i = 0; i < kDisplays; ++i) {
      auto caster = LocalActor::CreateFromPrefab(hero.get(), Entity::Group::Friend);
      LocalSkillDisplay::Create(caster.get(), config.get());
    }
    for (int i = 0; i < kIdle; ++i) LocalActor::CreateFromPrefab(hero.get(), Entity::Group::Enemy);
    for (int i = 0; i < kEffects; ++i) LocalFxObject::CreateFromPrefab(spark.get())->MaxLifeTime = 1e9f;
    // Warm up: every list reaches its steady size.
    for (int i = 0; i < 3; ++i) SkillEditorLogicManager::Instance()->SystemUpdate(kDt, false, false);
  }
  ~Battle() { SkillSystemHost::TearDown(); }

  EngineLoop engine;
  std::shared_ptr<ObjectTemplate> hero, spark;
  std::unique_ptr<LocalSkillDisplayConfig> config;
};

// Time per item as a counter (seconds, shown with their prefix: "25n" is 25 ns).
void Report(benchmark::State& state, long allocations, double itemsPerFrame) {
  state.counters["allocs/frame"] = double(allocations) / double(state.iterations());
  state.counters["per_item"] =
      benchmark::Counter(itemsPerFrame, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The whole frame driver.
void BM_SystemUpdate(benchmark::State& state) {
  Battle battle;
  auto* driver = SkillEditorLogicManager::Instance();
  long before = g_allocations.load();
  for (auto _ : state) driver->SystemUpdate(kDt, false, false);
  long allocations = g_allocations.load() - before;
  state.counters["allocs/frame"] = double(allocations) / double(state.iterations());
  state.counters["displays"] = kDisplays;
  state.counters["idle_actors"] = kIdle;
  state.counters["effects"] = kEffects;
}
BENCHMARK(BM_SystemUpdate)->Unit(benchmark::kMicrosecond);

// The displays' share: ns per event step (1,000 x 20 a frame).
void BM_DisplayEventSteps(benchmark::State& state) {
  Battle battle;
  auto* skills = SkillManager::Instance();
  long before = g_allocations.load();
  for (auto _ : state) skills->OnUpdate(kDt, false, false);
  Report(state, g_allocations.load() - before, kDisplays * kEvents);
}
BENCHMARK(BM_DisplayEventSteps)->Unit(benchmark::kMicrosecond);

// The idle actors' share: ns per actor step (10,000 idle, 1,000 skipped as casting).
void BM_IdleActorSteps(benchmark::State& state) {
  Battle battle;
  auto* actors = ActorManager::Instance();
  long before = g_allocations.load();
  for (auto _ : state) actors->OnUpdate(kDt, false, false);
  Report(state, g_allocations.load() - before, kIdle);
}
BENCHMARK(BM_IdleActorSteps)->Unit(benchmark::kMicrosecond);

// The effects' share: ns per effect step.
void BM_EffectSteps(benchmark::State& state) {
  Battle battle;
  auto* effects = FxObjectManager::Instance();
  long before = g_allocations.load();
  for (auto _ : state) effects->OnUpdate(kDt, false, false);
  Report(state, g_allocations.load() - before, kEffects);
}
BENCHMARK(BM_EffectSteps)->Unit(benchmark::kMicrosecond);

// 10,000 actors made from one template and disposed, with the frame that
// destroys their objects and the release of the entities.
void BM_CreateDisposeActors(benchmark::State& state) {
  EngineLoop engine;
  InstallSkillModule();
  SkillSystemHost::BringUp();
  auto hero = ObjectTemplate::FromJson(kHero, "hero");
  constexpr int kActors = 10000;
  long before = g_allocations.load();
  for (auto _ : state) {
    for (int i = 0; i < kActors; ++i) LocalActor::CreateFromPrefab(hero.get(), Entity::Group::Enemy);
    for (int i = Actor::Pool.Count() - 1; i >= 0; --i) Actor::Pool[i]->Dispose();
    engine.Step(kDt);
    RuntimeHeld::ReleaseDisposed();
  }
  state.counters["allocs/actor"] = double(g_allocations.load() - before) / double(kActors * state.iterations());
  state.counters["per_actor"] =
      benchmark::Counter(kActors, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  SkillSystemHost::TearDown();
}
BENCHMARK(BM_CreateDisposeActors)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
