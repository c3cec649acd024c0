// Skill files: reading (parse and Deserialize) and writing 1,000 displays of
// 20 events against plain RapidJSON on the same texts; the geometry tests and
// the missile line per call, with the allocations they make.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "skill/skill_display_config.h"
#include "skill/skill_physic_utilities.h"

#include "heap_count.h"

using namespace corvid;
using namespace corvid::Skill;

namespace {

// Measures two separate things. The JSON benchmarks share one set of generated texts: MakeDisplay
// builds the displays, Texts serializes them once, and the read and write cases run beside
// RapidJSON doing the same job on the same input. The geometry benchmarks all go through
// RunGeometry, which feeds each call a changing number and compares the allocation counter before
// and after the loop.
constexpr int kFiles = 1000;
constexpr int kEvents = 20;

// A display whose events cycle through every type with non-default values.
std::unique_ptr<LocalSkillDisplayConfig> MakeDisplay(int seed) {
  static const char* kTypes[] = {"CreateBulletEvent", "PlayFxEvent",    "StiffEvent",   "PlayAnimationEvent",
                                 "PlaySoundEvent",    "PlayMoveEvent", "AddBuffEvent", "AttackCircleEvent"};
  auto d = std::make_unique<LocalSkillDisplayConfig>();
  d->SkillOwnerPrefab = "Actors/Hero_" + std::to_string(seed);
  d->AttackMaxDistance = 8.5f + seed % 7;
  for (int i = 0; i < kEvents; ++i) {
    // The seed shifts the starting type: display 0 begins with CreateBulletEvent, display 3 with
    // PlayAnimationEvent. With 20 events over 8 types, four types occur three times and the other
    // four twice. The 8 must match the length of kTypes.
    auto e = d->CreateSkillEvent(kTypes[(seed + i) % 8]);
    e->Name = "event " + std::to_string(i);
    e->SetTime(0.05f * float(i) + 0.01f * float(seed % 13));
    // Tested apart from the chain below because it is a base class: an event can take a duration
    // here and its own fields there.
    if (auto* dur = dynamic_cast<SkillDurationEventBase*>(e.get())) dur->Duration = 0.3f + 0.1f * float(i % 5);
    if (auto* fx = dynamic_cast<PlayFxEvent*>(e.get())) {
      fx->PrefabPath = "Fx/slash_" + std::to_string(i);
      fx->LocalPosition = {0.5f, 1.25f, -0.1f * float(i)};
    } else if (auto* anim = dynamic_cast<PlayAnimationEvent*>(e.get())) {
      anim->AnimatorName = "Body";
      anim->AnimationName = "attack_" + std::to_string(i % 3);
    } else if (auto* attack = dynamic_cast<AttackCircleEvent*>(e.get())) {
      attack->areaType = AreaType::Sector;
      // hitCfg, like FxCfg and BulletCfg below, is written without a null check, so
      // CreateSkillEvent must return events that already have it.
      attack->hitCfg->isKnockback = true;
      attack->hitCfg->CombatEffectID = std::vector<int>{1001, 1002};
      attack->FxCfg->PrefabPath = "Fx/area";
    } else if (auto* bullet = dynamic_cast<CreateBulletEvent*>(e.get())) {
      // Bullet events in one display lie 8 apart, so they share a parity: display 0 has them at 0,
      // 8 and 16 (type 0), display 1 at 7 and 15 (type 1).
      bullet->_Type = BulletType(i % 2);
      bullet->OnBulletTypeChange(i % 2);
      bullet->BulletCfg->bulletFx = "Bullets/arrow";
      bullet->BulletCfg->OnDestroyEventChange(1);
      bullet->BulletCfg->destroyEvent = BulletCfgBase::DestroyEvent::Explosion;
    } else if (auto* buff = dynamic_cast<AddBuffEvent*>(e.get())) {
      buff->buffCfg->BuffParams = {1.5f, 2.0f, 0.25f};
    }
    // Hands ownership to the display, so every field has to be set before this line; e is null
    // afterwards.
    d->AddEvent(std::move(e));
  }
  return d;
}

// Built on the first call and kept for the whole run. Callers that time something fetch it before
// their loop, otherwise the first one would also measure the generation of all the texts.
const std::vector<std::string>& Texts() {
  static const std::vector<std::string> texts = [] {
    LocalSkillSystemSetting::Create();
    std::vector<std::string> out;
    for (int i = 0; i < kFiles; ++i) out.push_back(WriteSkillDisplay(*MakeDisplay(i), 2));
    return out;
  }();
  return texts;
}

// Sums the sizes again on each call, so it is used after the timed loops, not inside them.
size_t TotalBytes() {
  size_t n = 0;
  for (const auto& t : Texts()) n += t.size();
  return n;
}

// Each result is destroyed within its own pass, so the time covers building and freeing the
// display.
void BM_SkillRead(benchmark::State& state) {
  const auto& texts = Texts();
  for (auto _ : state)
    for (const auto& t : texts) benchmark::DoNotOptimize(ReadSkillDisplay(t));
  state.SetBytesProcessed(int64_t(state.iterations() * TotalBytes()));
}
BENCHMARK(BM_SkillRead)->Unit(benchmark::kMillisecond);

void BM_RapidJsonParse(benchmark::State& state) {
  const auto& texts = Texts();
  for (auto _ : state)
    for (const auto& t : texts) {
      // A new document per text, so its allocation and release are timed just as the display's are
      // in BM_SkillRead.
      rapidjson::Document doc;
      doc.Parse(t.data(), t.size());
      benchmark::DoNotOptimize(doc.IsObject());
    }
  state.SetBytesProcessed(int64_t(state.iterations() * TotalBytes()));
}
BENCHMARK(BM_RapidJsonParse)->Unit(benchmark::kMillisecond);

void BM_SkillWrite(benchmark::State& state) {
  std::vector<std::unique_ptr<LocalSkillDisplayConfig>> displays;
  // Reading happens before the loop, which leaves only the writing in the measurement.
  for (const auto& t : Texts()) displays.push_back(ReadSkillDisplay(t));
  for (auto _ : state)
    for (const auto& d : displays) benchmark::DoNotOptimize(WriteSkillDisplay(*d, 0));
}
BENCHMARK(BM_SkillWrite)->Unit(benchmark::kMillisecond);

void BM_RapidJsonWrite(benchmark::State& state) {
  std::vector<rapidjson::Document> docs(Texts().size());
  for (size_t i = 0; i < docs.size(); ++i) docs[i].Parse(Texts()[i].data(), Texts()[i].size());
  for (auto _ : state)
    for (const auto& doc : docs) {
      rapidjson::StringBuffer buffer;
      rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
      doc.Accept(writer);
      // The copy makes the baseline also end with an owned string instead of a buffer that is
      // about to go.
      benchmark::DoNotOptimize(std::string(buffer.GetString(), buffer.GetSize()));
    }
}
BENCHMARK(BM_RapidJsonWrite)->Unit(benchmark::kMillisecond);

// Geometry: inputs vary per call so nothing folds away; "allocs" counts heap
// allocations per call (must be 0).
template <class F>
void RunGeometry(benchmark::State& state, F&& f) {
  long before = g_allocations.load();
  int i = 0;
  for (auto _ : state) {
    // i & 63 repeats 0 to 63, so the argument runs from 0 to 3.15 in steps of 0.05; call 70 gets 6
    // * 0.05 = 0.3.
    benchmark::DoNotOptimize(f(float(i & 63) * 0.05f));
    ++i;
  }
  // kAvgIterations divides the total by the iterations: 500 allocations over 1,000 calls would
  // show as 0.5.
  state.counters["allocs"] =
      benchmark::Counter(double(g_allocations.load() - before), benchmark::Counter::kAvgIterations);
}

using U = SkillPhysicUtilities;

void BM_SphereCapsuleIntersect(benchmark::State& s) {
  RunGeometry(s, [](float k) { return U::SphereCapsuleIntersect({k, 1, 0}, 0.5f, {0, 0, 0}, {5, k, 0}, 0.5f); });
}
void BM_PointToLine(benchmark::State& s) {
  RunGeometry(s, [](float k) { return U::PointToLine({k, 1, 0}, {0, 0, 0}, {5, k, 0}); });
}
void BM_SectorSphereIntersect(benchmark::State& s) {
  RunGeometry(s, [](float k) { return U::SectorSphereIntersect({0, 0, 0}, {0, 1, 0}, 5, 90, {k, 3, 0}, 0.5f); });
}
void BM_RectXZSphereIntersectDir(benchmark::State& s) {
  RunGeometry(s, [](float k) { return U::RectXZSphereIntersect({0, 0, 0}, {1, 2}, {1, 0, k}, {k, 0, 1}, 0.5f); });
}
void BM_RectXYSphereIntersectDir(benchmark::State& s) {
  RunGeometry(s, [](float k) { return U::RectXYSphereIntersect({0, 0, 0}, {1, 2}, {1, k, 0}, {k, 1, 0}, 0.5f); });
}
// The factor 100 spreads the angle over 0 to 315, while the sphere's x still moves over 0 to 3.15.
void BM_RectXZSphereIntersectAngle(benchmark::State& s) {
  RunGeometry(s, [](float k) { return U::RectXZSphereIntersect({0, 0, 0}, {1, 2}, k * 100, {k, 0, 1}, 0.5f); });
}
void BM_RectXYSphereIntersectAngle(benchmark::State& s) {
  RunGeometry(s, [](float k) { return U::RectXYSphereIntersect({0, 0, 0}, {1, 2}, k * 100, {k, 1, 0}, 0.5f); });
}
void BM_CircleNextPosition(benchmark::State& s) {
  RunGeometry(s, [](float k) {
    Vector3 p;
    Quaternion q;
    U::CircleNextPosition({0, 0, 0}, Quaternion::identity, 10, 2, k, p, q);
    // Adding a part of each output keeps both the position and the rotation in use.
    return p.x + q.w;
  });
}
void BM_Bezier2Len(benchmark::State& s) {
  // Dividing by 3.2 keeps the first argument between 0 and about 0.98, below 1.
  RunGeometry(s, [](float k) { return U::Bezier2Len(k / 3.2f, {0, 0, 0}, {1, 2, 0}, {2, 0, k}); });
}
void BM_InvertL(benchmark::State& s) {
  float A, B, C;
  // The coefficients are computed once outside the loop, so only InvertL is timed.
  U::Bezier2ABC({0, 0, 0}, {1, 2, 0}, {2, 0, 0}, A, B, C);
  RunGeometry(s, [&](float k) { return U::InvertL(0.5f, k, A, B, C); });
}
// Distances cycle through the arc (0 to 1.7) and the straight part (to 12.6);
// range(0) = 1 keeps to the arc, 2 to the straight part.
void BM_MissileLineGetDistanceTransform(benchmark::State& s) {
  MissileLine line;
  MissileLine::Create3D({0, 0, 0}, Quaternion::identity, 1, {10, 0, 3}, 0.5f, line);
  // Argument 0 sweeps distances 0 to 12.6 in steps of 0.2, argument 1 sweeps 0 to 1.575, and
  // argument 2 sweeps 2 to 14.6.
  float scale = s.range(0) == 1 ? 0.5f : 4.0f, offset = s.range(0) == 2 ? 2.0f : 0.0f;
  RunGeometry(s, [&](float k) {
    Vector3 p;
    Quaternion q;
    bool arrived = line.GetDistanceTransform(offset + k * scale, p, q);
    return arrived ? p.x : q.w;
  });
}
// Builds a new line on each call with a target whose y changes, so this is the setup cost that the
// distance benchmark leaves out of its loop.
void BM_MissileLineCreate3D(benchmark::State& s) {
  RunGeometry(s, [](float k) {
    MissileLine line;
    MissileLine::Create3D({0, 0, 0}, Quaternion::identity, 1, {10, k, 3}, 0.5f, line);
    return line.circlePassDistance;
  });
}
BENCHMARK(BM_SphereCapsuleIntersect);
BENCHMARK(BM_PointToLine);
BENCHMARK(BM_SectorSphereIntersect);
BENCHMARK(BM_RectXZSphereIntersectDir);
BENCHMARK(BM_RectXYSphereIntersectDir);
BENCHMARK(BM_RectXZSphereIntersectAngle);
BENCHMARK(BM_RectXYSphereIntersectAngle);
BENCHMARK(BM_CircleNextPosition);
BENCHMARK(BM_Bezier2Len);
BENCHMARK(BM_InvertL);
// Each Arg registers a separate run, and its value reaches the function as range(0).
BENCHMARK(BM_MissileLineGetDistanceTransform)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_MissileLineCreate3D);

}  // namespace

BENCHMARK_MAIN();
