// The skill preview's page: one play against 100 enemies in a grid writing
// the trace alone, and writing the trace and the page (one run makes both).
// The skill is the demo's, or CORVID_SKILL_FILE (bench/skill_page.sh passes a
// 10 s skill of 100 attacks and 20 bullets). Counters: the page's bytes and
// the hits. Goals: trace and page <= 2 x the trace alone; the 10 s skill's
// page < 5 MB. bench/skill_page.sh adds the page's frame rate in chromium.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "platform/core/file_util.h"
#include "skill/skill_display_config.h"
#include "skill/skill_preview.h"

using namespace corvid;
using namespace corvid::Skill;

namespace {

const std::string kContent = std::string(CORVID_SOURCE_DIR) + "/examples/demo/Content";

void Play(benchmark::State& state, bool page) {
  if (!SkillSystemSetting::Instance) LocalSkillSystemSetting::Create();
  const char* env = std::getenv("CORVID_SKILL_FILE");
  const std::string path = env ? env : kContent + "/Assets/Media/Skills/demo_skill.json";
  const std::optional<std::string> text = ReadWholeFile(path);
  if (!text) {
    state.SkipWithError(("cannot read " + path).c_str());
    return;
  }
  auto config = ReadSkillDisplay(*text, path);
  SkillPreviewOptions o;
  o.enemies = 100;
  o.layout = SkillPreviewOptions::Layout::Grid;
  o.spread = 4;
  o.contentDir = kContent;
  o.trace = true;
  o.html = page;
  o.title = path;
  size_t bytes = 0;
  int hits = 0;
  for (auto _ : state) {
    SkillPreviewResult r = PlaySkillPreview(*config, o);
    benchmark::DoNotOptimize(r.trace.data());
    bytes = r.html.size();
    hits = r.hits;
  }
  state.counters["page_bytes"] = double(bytes);
  state.counters["hits"] = hits;
}

BENCHMARK_CAPTURE(Play, trace, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Play, trace_and_page, true)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
