// Skill combat: one frame of BulletManager.OnUpdate with 5,000 directional
// bullets against 1,000 enemy actors (with the grid of the manager's pass,
// and without it for comparison), heap allocations counted (operator new is
// replaced); one AttackCircleEvent sector firing over 1,000 enemies; and
// `corvid skill play` of a 5-second skill against 100 enemies with the trace
// and the picture. Goals: <= 2 ms a bullet frame with no allocation,
// <= 10 us a sector firing, <= 100 ms a play.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>

#include "platform/core/engine_loop.h"
#include "platform/core/scene.h"
#include "resources/resource_api_adapter.h"
#include "skill/bullet.h"
#include "skill/bullet_manager.h"
#include "skill/entity.h"
#include "skill/skill_display.h"
#include "skill/skill_manager.h"
#include "skill/skill_module.h"
#include "skill/skill_preview.h"
#include "skill/skill_scene_data.h"
#include "skill/update_event.h"

#include "heap_count.h"

using namespace corvid;
using namespace corvid::Skill;

namespace {

constexpr float kDt = 1.0f / 60;
constexpr const char* kBolt = R"({"name": "bolt", "components": [
  {"type": "ParticleSystem", "fields": {"duration": 1, "looping": false}},
  {"type": "EntityBehaviour", "fields": {"ParticleSystems": [""]}}]})";

// 1,000 enemies on a 50 x 20 lattice 4 apart (x -98..98, y 2..78) and a caster below them.
struct Field {
  Field() {
    InstallSkillModule();
    SkillSystemHost::BringUp();
    unit = BuiltInPreviewUnit("enemy");
    bolt = ObjectTemplate::FromJson(kBolt, "bolt");
    ResourceAPIAdapter::AdapterLoadResFunc = [this](const std::string&) -> Object* { return bolt.get(); };
    owner = LocalActor::CreateFromPrefab(unit.get(), Entity::Group::Friend);
    owner->SetPosition({0, -5, 0});
    for (int i = 0; i < 1000; ++i) {
      auto e = LocalActor::CreateFromPrefab(unit.get(), Entity::Group::Enemy);
      e->SetPosition({-98.0f + 4.0f * float(i % 50), 2.0f + 4.0f * float(i / 50), 0});
      enemies.push_back(e.get());
      held.push_back(e);
    }
    SkillSceneData::Enemys = &enemies;
  }
  ~Field() {
    SkillSceneData::Enemys = nullptr;
    SkillSystemHost::TearDown();
    ResourceAPIAdapter::AdapterLoadResFunc = nullptr;
  }
  EngineLoop engine;
  std::shared_ptr<ObjectTemplate> unit, bolt;
  std::shared_ptr<LocalActor> owner;
  std::vector<Actor*> enemies;
  std::vector<std::shared_ptr<LocalActor>> held;
};

// 5,000 bullets flying up (+y) at 10 units a second through the field, in
// the corridors between the lattice's columns (so that the frame is a
// steady state: boxes are tested, nothing is hit), or along the columns.
struct Volley {
  Volley(Field& field, bool alongColumns) {
    cfg.bulletFx = std::string("Assets/Media/bolt.prefab");
    cfg.maxDistance = 1e5f;
    cfg.MaxLifeTime = 1e4f;
    cfg.curve = AnimationCurve{Keyframe(0, 0, 1, 1), Keyframe(1, 1, 1, 1)};
    cfg.ColliderST = {1, 1, 0, 0};
    cfg.hitCfg->hitAnimation = std::string();
    cfg.hitCfg->maxHurtCount = -1;
    std::minstd_rand random(3);
    for (int i = 0; i < 5000; ++i) {
      const float column = -98.0f + 4.0f * float(random() % 50) + (alongColumns ? 0.0f : 2.0f);
      cfg.bornLocalPosition = {column, float(random() % 80), 0};
      bullets.push_back(cfg.CreateBullet(field.owner.get(), field.enemies[0], BulletType::DirectionalBullet, 0));
    }
  }
  // Back to the launch points, so that every measured frame flies through the field.
  void Rewind() {
    for (auto& b : bullets) b->PassTime = std::fmod(b->PassTime, 8.0f);
  }
  DirectionalBulletCfg cfg;
  std::vector<std::shared_ptr<BulletBase>> bullets;
};

void BM_DirectionalBulletsFrame(benchmark::State& state) {
  const bool along = state.range(0) != 0;
  Field field;
  Volley volley(field, along);
  auto* manager = BulletManager::Instance();
  for (int i = 0; i < 10; ++i) manager->OnUpdate(kDt, false, false);  // warm: buffers at their size
  long allocations = 0, frames = 0;
  for (auto _ : state) {
    long before = g_allocations.load();
    manager->OnUpdate(kDt, false, false);
    allocations += g_allocations.load() - before;
    if (++frames % 240 == 0) {
      state.PauseTiming();
      volley.Rewind();
      UpdateEvent::ClearEvents();
      RuntimeHeld::ReleaseDisposed();
      state.ResumeTiming();
    }
  }
  state.counters["bullets"] = double(BulletBase::Pool.Count());
  state.counters["allocs/frame"] = double(allocations) / double(frames);
}
// 0: in the corridors (no hits); 1: along the columns (hits while the field is new).
BENCHMARK(BM_DirectionalBulletsFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The same frame, every bullet stepped outside a manager pass: every actor is tested.
void BM_DirectionalBulletsFrameWithoutGrid(benchmark::State& state) {
  Field field;
  Volley volley(field, false);
  for (auto _ : state) {
    for (auto& b : volley.bullets) b->OnUpdate(kDt, false, false);
  }
  state.counters["bullets"] = double(BulletBase::Pool.Count());
}
BENCHMARK(BM_DirectionalBulletsFrameWithoutGrid)->Unit(benchmark::kMillisecond);

// A 90-degree sector of radius 12 from the caster into the field: about 40 of
// the 1,000 are inside and hit (with no delay, animation or knock-back).
void BM_SectorFiring(benchmark::State& state) {
  Field field;
  LocalSkillDisplayConfig config;
  auto* attack = static_cast<AttackCircleEvent*>(config.AddEvent(std::make_unique<AttackCircleEvent>()));
  attack->SetTime(0.5f);
  attack->areaType = AreaType::Sector;
  attack->nodeTargetType = NodeTargetType::Owner;
  attack->radius = 12;
  attack->angle = 90;
  attack->hitCfg->hitAnimation = std::string();
  config.SelectTargetType = LocalSkillDisplayConfig::TargetType::Position;
  config.SelectPosition = {0, 10, 0};
  auto display = LocalSkillDisplay::Create(field.owner.get(), &config);
  SkillUpdateParam p;
  p.Owner = field.owner.get();
  p.Targets = &display->Targets;
  // A step that reaches its time: it fires every step (one that stands on it
  // from before does not fire again).
  p.LastPastTime = 0.49f;
  p.PastTime = 0.5f;
  p.Display = display.get();
  p.refData = display->Events[0].get();
  long firings = 0;
  for (auto _ : state) {
    attack->OnUpdate(p);
    if (++firings % 4096 == 0) {
      state.PauseTiming();
      RuntimeHeld::ReleaseDisposed();
      state.ResumeTiming();
    }
  }
  state.counters["candidates"] = 1000;
}
BENCHMARK(BM_SectorFiring)->Unit(benchmark::kMicrosecond);

// `corvid skill play` of a 5-second skill: a sector every half second and a
// directional bullet every second, against 100 enemies, with the trace and
// the picture.
void BM_SkillPlay(benchmark::State& state) {
  const std::filesystem::path content = std::filesystem::temp_directory_path() / "corvid_bench_skill_content";
  std::filesystem::create_directories(content / "Skills");
  std::ofstream(content / "Skills" / "bolt.prefab") << kBolt;
  LocalSkillDisplayConfig config;
  config.SkillPreviewTime = 5;
  for (int i = 0; i < 10; ++i) {
    auto* a = static_cast<AttackCircleEvent*>(config.AddEvent(std::make_unique<AttackCircleEvent>()));
    a->SetTime(0.5f * float(i));
    a->areaType = AreaType::Sector;
    a->nodeTargetType = NodeTargetType::Owner;
    a->radius = 6;
    a->euler = 36.0f * float(i);
    a->hitCfg->isKnockback = true;
    a->hitCfg->knockBackCfg = std::make_unique<KnockBackCfg>();
  }
  for (int i = 0; i < 5; ++i) {
    auto* b = static_cast<CreateBulletEvent*>(config.AddEvent(std::make_unique<CreateBulletEvent>()));
    b->SetTime(float(i));
    b->_Type = BulletType::DirectionalBullet;
    b->BulletCfg = NewBulletCfg(BulletType::DirectionalBullet, b);
    auto& cfg = static_cast<DirectionalBulletCfg&>(*b->BulletCfg);
    cfg.bulletFx = std::string("Assets/Media/Skills/bolt.prefab");
    cfg.EulerAngle = 72.0f * float(i);
    cfg.MaxLifeTime = 1;
    cfg.ColliderST = {1, 1, 0, 0};
  }
  SkillPreviewOptions options;
  options.enemies = 100;
  options.layout = SkillPreviewOptions::Layout::Grid;
  options.spread = 4;
  options.contentDir = content.string();
  options.trace = options.svg = true;
  size_t bytes = 0;
  int hits = 0;
  for (auto _ : state) {
    SkillPreviewResult r = PlaySkillPreview(config, options);
    bytes = r.trace.size() + r.svg.size();
    hits = r.hits;
  }
  state.counters["hits"] = hits;
  state.counters["output_bytes"] = double(bytes);
  std::filesystem::remove_all(content);
}
BENCHMARK(BM_SkillPlay)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
