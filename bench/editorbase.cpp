// Editing support: 100,000 field commands recorded on a skill event, then
// all undone and all redone through the manager's counters (time per
// command each way), and a two-segment show condition.
#include <benchmark/benchmark.h>

#include <chrono>

#include "EditorBase/element_attribute.h"
#include "EditorBase/set_obj_commands.h"
#include "skill/skill_event.h"

using namespace corvid;
using namespace corvid::Base;
using namespace corvid::Skill;

namespace {

// Sizes both the command pool and each recording pass, so the pool is created for exactly as many
// commands as one pass records.
constexpr int kCommands = 100000;

// Three phases are timed by their own clock readings, so building the manager is in none of the
// counters. obj refers to attack, which is declared outside the loop and outlives every pass's
// manager.
void BM_FieldCommands(benchmark::State& state) {
  RegisterSkillTypes();
  AttackCircleEvent attack;
  DynamicValue obj = DynamicValue::Reference(TypeOf<AttackCircleEvent>(), &attack);
  double record = 0, undo = 0, redo = 0;
  for (auto _ : state) {
    UndoManager m;
    m.commandPool = std::make_unique<CommandPool>(kCommands);
    auto t0 = std::chrono::steady_clock::now();
    // Consecutive values differ, since a float holds every integer up to 16,777,216 exactly and
    // the last one here is 99,999.
    for (int i = 0; i < kCommands; ++i) SetObjFieldCommand::RecordCommand(&m, obj, "radius", DynamicValue(float(i)));
    auto t1 = std::chrono::steady_clock::now();
    // The counter moves by all 100,000 at once before a single OnUndoRedo, so the figure is the
    // cost per command within one batch.
    m.UndoRecordID -= kCommands;
    m.OnUndoRedo();
    auto t2 = std::chrono::steady_clock::now();
    m.UndoRecordID += kCommands;
    m.OnUndoRedo();
    auto t3 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(attack.radius);
    record += std::chrono::duration<double, std::nano>(t1 - t0).count();
    undo += std::chrono::duration<double, std::nano>(t2 - t1).count();
    redo += std::chrono::duration<double, std::nano>(t3 - t2).count();
    state.PauseTiming();
    m.Clear();
    state.ResumeTiming();
  }
  // With 10 passes n is 1,000,000, so a total of 50,000,000 ns reads as 50 ns.
  const double n = double(state.iterations()) * kCommands;
  state.counters["record_ns"] = record / n;
  state.counters["undo_ns"] = undo / n;
  state.counters["redo_ns"] = redo / n;
}
BENCHMARK(BM_FieldCommands)->Unit(benchmark::kMillisecond);

void BM_IsFitConditionTwoSegments(benchmark::State& state) {
  RegisterSkillTypes();
  AttackCircleEvent attack;
  attack.hitCfg->maxHurtCount = 3;
  DynamicValue obj = DynamicValue::Reference(TypeOf<AttackCircleEvent>(), &attack);
  ElemConditionAttribute c;
  // The three lists run in parallel, one entry each: the path leads through hitCfg to the count,
  // and Greater sets its 3 against 0.
  c.checkElementNames = {"hitCfg.maxHurtCount"};
  c.checkValues = {DynamicValue(0)};
  c.conditions = {ElemConditionType::Greater};
  for (auto _ : state) benchmark::DoNotOptimize(c.IsFitCondition(obj));
}
BENCHMARK(BM_IsFitConditionTwoSegments);

}  // namespace

BENCHMARK_MAIN();
