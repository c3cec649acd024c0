// HttpDownLoad and GetFileMD5 on files that bench/download.sh prepares (it
// also runs curl and md5sum on the same files). Each benchmark reads its
// input from the environment and is skipped without it:
//   CORVID_DOWNLOAD_URL, CORVID_DOWNLOAD_PATH  one fresh download per iteration
//   CORVID_MD5_FILE                            the digest of that file
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "hotupdate/download_manager.h"
#include "hotupdate/http_download.h"
#include "platform/core/engine_loop.h"
#include "platform/core/scene_object.h"

namespace {

using namespace corvid;

const char* Env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

// The routine's clock is the loop's manual one: each 1 ms of real time is one
// 0.1 s frame, so the measured time is the transfer's and not the poll's.
void BM_HttpDownLoad(benchmark::State& state) {
  const char* url = Env("CORVID_DOWNLOAD_URL");
  const char* path = Env("CORVID_DOWNLOAD_PATH");
  if (!url || !path) return state.SkipWithError("CORVID_DOWNLOAD_URL / CORVID_DOWNLOAD_PATH not set");
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(path);
    state.ResumeTiming();
    EngineLoop engine;
    HttpDownLoad download;
    int code = -1;
    RoutineHandle h = engine.Routines().Start(download.Start(url, path, [&](bool, int c) { code = c; }), nullptr);
    while (!h.Done()) {
      engine.Step(0.1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (code != 0) return state.SkipWithError("download failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_HttpDownLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_GetFileMD5(benchmark::State& state) {
  const char* file = Env("CORVID_MD5_FILE");
  if (!file) return state.SkipWithError("CORVID_MD5_FILE not set");
  EngineLoop engine;
  auto* manager = SceneObject::Create("Launcher")->AddComponent<DownloadManager>();
  for (auto _ : state) {
    auto digest = manager->GetFileMD5(file);
    if (!digest) return state.SkipWithError("unreadable");
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(file)));
}
BENCHMARK(BM_GetFileMD5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
