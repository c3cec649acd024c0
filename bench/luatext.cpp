// Lua-table text: reading about 20 MB without a type, and writing the value
// back. bench/luatext.sh runs LuaJIT's loadstring on the same text beside it.
//   bench_luatext --emit=FILE   writes the benchmark text and exits
//   CORVID_LUATEXT_FILE=FILE    reads the text from FILE instead of generating it
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "formats/luatext/lua_text_reader.h"
#include "formats/luatext/lua_text_writer.h"

namespace {

using corvid::DynamicValue;

struct Random {
  uint64_t state = 0x9E3779B97F4A7C15ull;
  uint32_t Next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  }
  uint32_t Below(uint32_t n) { return Next() % n; }
};

// Nested mappings and arrays of numbers and strings, about 20 MB, kept within
// what one LuaJIT chunk can hold (fewer than 65536 tables and distinct strings).
std::string MakeText() {
  Random rng;
  DynamicValue root = DynamicValue::MakeMap();
  size_t approx = 0;
  for (int g = 0; approx < 20'000'000; ++g) {
    DynamicValue group = DynamicValue::MakeArray();
    for (int r = 0; r < 200 && approx < 20'000'000; ++r) {
      DynamicValue record = DynamicValue::MakeMap();
      record.Insert("id", static_cast<double>(g * 1000 + r));
      record.Insert("name", "item_" + std::to_string(rng.Below(4000)));
      record.Insert("price", rng.Below(1000000) / 1000.0);
      record.Insert("level", static_cast<double>(rng.Below(100)));
      record.Insert("enabled", rng.Below(2) == 1);
      DynamicValue tags = DynamicValue::MakeArray();
      for (int t = 0; t < 6; ++t) tags.Push("tag" + std::to_string(rng.Below(300)));
      record.Insert("tags", tags);
      DynamicValue stats = DynamicValue::MakeArray();
      for (int s = 0; s < 90; ++s) {
        if (rng.Below(2)) stats.Push(static_cast<double>(rng.Below(100000)));
        else stats.Push(rng.Below(10000000) / 100.0);
      }
      record.Insert("stats", stats);
      group.Push(record);
      approx += 1880;  // about the text of one record
    }
    root.Insert("group" + std::to_string(g), group);
  }
  return corvid::LuaTextWriter().Write(root);
}

const std::string& Text() {
  static const std::string text = [] {
    if (const char* file = std::getenv("CORVID_LUATEXT_FILE")) {
      std::ifstream in(file, std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      return std::move(s).str();
    }
    return MakeText();
  }();
  return text;
}

void BM_ReadUntyped(benchmark::State& state) {
  const std::string& text = Text();
  for (auto _ : state) {
    corvid::LuaTextReader reader(text);
    DynamicValue value = reader.Read();
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadUntyped)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Write(benchmark::State& state) {
  const DynamicValue value = corvid::LuaTextReader(Text()).Read();
  size_t bytes = 0;
  for (auto _ : state) {
    corvid::LuaTextWriter writer;
    writer.Reserve(Text().size());
    writer.WriteObject(value);
    bytes = writer.Text().size();
    benchmark::DoNotOptimize(writer.Text().data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--emit=", 7) == 0) {
      std::ofstream out(argv[i] + 7, std::ios::binary);
      out << Text();
      return out ? 0 : 1;
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
