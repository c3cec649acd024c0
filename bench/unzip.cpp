// DownloadManager.DecompressInCo on the archive that bench/unzip.sh prepares
// (it runs `unzip -o -q` on the same archive). Skipped without
//   CORVID_UNZIP_ARCHIVE, CORVID_UNZIP_DIR   (the folder is emptied first)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "hotupdate/download_manager.h"
#include "platform/core/engine_loop.h"
#include "platform/core/scene_object.h"

namespace {

using namespace corvid;

void BM_DecompressInCo(benchmark::State& state) {
  const char* archive = std::getenv("CORVID_UNZIP_ARCHIVE");
  const char* dir = std::getenv("CORVID_UNZIP_DIR");
  if (!archive || !dir) return state.SkipWithError("CORVID_UNZIP_ARCHIVE / CORVID_UNZIP_DIR not set");
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(dir);
    EngineLoop engine;
    auto* manager = SceneObject::Create("Launcher")->AddComponent<DownloadManager>();
    state.ResumeTiming();
    bool done = false, ok = false;
    manager->StartRoutine(manager->DecompressInCo(archive, dir, [&](bool r) {
      done = true;
      ok = r;
    }));
    // A frame per millisecond: the time measured is the extraction's.
    while (!done) {
      engine.Step(1.0 / 60);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!ok) return state.SkipWithError("extraction failed");
  }
}
BENCHMARK(BM_DecompressInCo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
