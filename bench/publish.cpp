// ContentPublisher::Publish of the releases that bench/publish.sh prepares
// (it runs `zip -q -r` on the same changed files). Skipped without
//   CORVID_PUBLISH_RELEASES, CORVID_PUBLISH_OUT   (the folder is emptied first)
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "devtools/content_publisher.h"

namespace {

void BM_Publish(benchmark::State& state) {
  const char* releases = std::getenv("CORVID_PUBLISH_RELEASES");
  const char* out = std::getenv("CORVID_PUBLISH_OUT");
  if (!releases || !out) return state.SkipWithError("CORVID_PUBLISH_RELEASES / CORVID_PUBLISH_OUT not set");
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(out);
    state.ResumeTiming();
    corvid::HotUpdate::PublishOptions o;
    o.releases = releases;
    o.out = out;
    o.url = "http://127.0.0.1:8080";
    try {
      benchmark::DoNotOptimize(corvid::HotUpdate::ContentPublisher::Publish(o));
    } catch (const std::exception& e) {
      return state.SkipWithError(e.what());
    }
  }
}
BENCHMARK(BM_Publish)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
