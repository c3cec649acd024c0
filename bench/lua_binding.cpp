// The binding layer's call costs against hand-written Lua C functions:
// a static function called from a script, and a field read through __index.
// Each benchmark runs a script loop of kCalls calls; the program prints the
// two ratios at the end ("static call ratio", "field read ratio").
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "platform/lua/lua_class.h"
#include "platform/lua/lua_state.h"

namespace corvid {
namespace {

// Large enough that the lookups and the small chunk Run executes once per iteration vanish in the
// per-call figure.
constexpr int kCalls = 10'000'000;

struct Point {
  double x = 1.5;
  double y = 2.5;
  static double Add(double a, double b) { return a + b; }
};
Point g_point;

Point* PointInstance() { return &g_point; }

// luaL_checknumber raises a Lua error for an argument that is not convertible to a number, so the
// baseline pays for argument checks too.
int HandAdd(lua_State* L) {
  lua_pushnumber(L, luaL_checknumber(L, 1) + luaL_checknumber(L, 2));
  return 1;
}

// The userdata block holds a Point*, hence the double indirection. Keys are compared in order, so
// "x", the one ReadLoop reads, matches on the first strcmp; an unknown key returns no values,
// which the script sees as nil.
int HandIndex(lua_State* L) {
  auto* p = *static_cast<Point**>(lua_touserdata(L, 1));
  const char* k = lua_tostring(L, 2);
  if (std::strcmp(k, "x") == 0) {
    lua_pushnumber(L, p->x);
    return 1;
  }
  if (std::strcmp(k, "y") == 0) {
    lua_pushnumber(L, p->y);
    return 1;
  }
  return 0;
}

struct Fixture {
  Fixture() {
    LuaBinder b(state.L());
    b.Class<Point>("Bound").Function<&Point::Add>("Add", "a, b").StaticProperty<&PointInstance>("Instance")
        .Field<&Point::x>("x").Field<&Point::y>("y");
    lua_State* L = state.L();
    lua_newtable(L);
    lua_pushcfunction(L, &HandAdd);
    lua_setfield(L, -2, "Add");
    // Only the pointer lives in the userdata. It refers to the same g_point that PointInstance
    // returns, so both variants read the same memory.
    auto** ud = static_cast<Point**>(lua_newuserdata(L, sizeof(Point*)));
    *ud = &g_point;
    lua_newtable(L);
    lua_pushcfunction(L, &HandIndex);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_setfield(L, -2, "Instance");
    lua_setglobal(L, "Hand");
    // Both loops look the member up on every pass, so that lookup is part of the measured cost.
    // With n = 10,000,000, CallLoop returns 10,000,000 and ReadLoop returns 1.5 * n = 15,000,000.
    state.DoString(R"(
      if os.getenv("BENCH_JIT_OFF") then jit.off() end
      function CallLoop(cls, n)
        local s = 0
        for i = 1, n do s = cls.Add(s, 1) end
        return s
      end
      function ReadLoop(obj, n)
        local s = 0
        for i = 1, n do s = s + obj.x end
        return s
      end
    )");
  }
  LuaState state;
};

// Built on first use and then shared, so all four benchmarks run in one Lua state.
Fixture& F() {
  static Fixture f;
  return f;
}

std::map<std::string, double> g_ns_per_call;

void Run(benchmark::State& st, const char* fn, const char* target) {
  lua_State* L = F().state.L();
  for (auto _ : st) {
    lua_getglobal(L, fn);
    // The target is assigned through a script chunk because it may be an expression such as
    // "Bound.Instance", which lua_getglobal could not resolve.
    F().state.DoString(std::string("__target = ") + target, "bench");
    lua_getglobal(L, "__target");
    lua_pushnumber(L, kCalls);
    if (lua_pcall(L, 2, 1, 0) != 0) {
      // The message is read before the stack is cleared, since Lua owns the string.
      st.SkipWithError(lua_tostring(L, -1));
      lua_settop(L, 0);
      return;
    }
    benchmark::DoNotOptimize(lua_tonumber(L, -1));
    lua_settop(L, 0);
  }
  st.SetItemsProcessed(st.iterations() * kCalls);
  // Rate plus invert yields seconds per call: 0.05 s for 10,000,000 calls gives 5e-9, which
  // RatioReporter scales to 5 ns.
  st.counters["ns_per_call"] = benchmark::Counter(static_cast<double>(st.iterations()) * kCalls,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_StaticCall_Bound(benchmark::State& st) { Run(st, "CallLoop", "Bound"); }
void BM_StaticCall_Hand(benchmark::State& st) { Run(st, "CallLoop", "Hand"); }
void BM_FieldRead_Bound(benchmark::State& st) { Run(st, "ReadLoop", "Bound.Instance"); }
void BM_FieldRead_Hand(benchmark::State& st) { Run(st, "ReadLoop", "Hand.Instance"); }

BENCHMARK(BM_StaticCall_Bound)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_StaticCall_Hand)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FieldRead_Bound)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FieldRead_Hand)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Collects ns per call of each run for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      auto it = r.counters.find("ns_per_call");
      std::string name = r.benchmark_name();
      // MinTime adds a "/min_time:..." suffix to the name; cutting at the slash leaves the plain
      // function name that main looks up.
      name = name.substr(0, name.find('/'));
      if (it != r.counters.end()) g_ns_per_call[name] = it->second.value * 1e9;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace
}  // namespace corvid

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  corvid::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& m = corvid::g_ns_per_call;
  auto ratio = [&](const char* a, const char* b) {
    // A side that was filtered out or failed has no entry, so its ratio is skipped; testing with
    // count first keeps m[] from inserting a zero.
    if (!m.count(a) || !m.count(b) || m[b] == 0) return;
    std::printf("%s: %.2f ns vs %.2f ns hand-written = ratio %.2f\n", a, m[a], m[b], m[a] / m[b]);
  };
  ratio("BM_StaticCall_Bound", "BM_StaticCall_Hand");
  ratio("BM_FieldRead_Bound", "BM_FieldRead_Hand");
  benchmark::Shutdown();
  return 0;
}
