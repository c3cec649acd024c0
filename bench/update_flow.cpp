// One update attempt as the client runs it, from HotUpdateProxy.StartDoUpdate
// (DoUpdate) to EnterMain: configuration, version list, sizes, download and
// checksum of each patch, extraction, the version record, the hotfix run.
// bench/update_flow.sh publishes the releases with `corvid publish`, serves
// them with nginx and runs curl, md5sum and unzip on the same archives.
// Skipped without
//   CORVID_UPDATE_STREAMING   the installed package's folder (client.json, version.txt)
//   CORVID_UPDATE_PERSISTENT  the persistent folder, emptied before each run
// (CORVID_UPDATE_LOG: print the log lines, timed)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "hotupdate/hot_update_config.h"
#include "hotupdate/hot_update_proxy.h"
#include "platform/app/application.h"
#include "platform/core/engine_loop.h"
#include "platform/core/log.h"
#include "platform/io/package_file.h"
#include "platform/core/scene_object.h"

namespace {

using namespace corvid;
namespace fs = std::filesystem;

void BM_UpdateFlow(benchmark::State& state) {
  const char* streaming = std::getenv("CORVID_UPDATE_STREAMING");
  const char* persistent = std::getenv("CORVID_UPDATE_PERSISTENT");
  if (!streaming || !persistent) return state.SkipWithError("CORVID_UPDATE_STREAMING / _PERSISTENT not set");
  Application::SetPersistentDataPath(persistent);
  PackageFile::SetInstalled(PackageFile::OpenFolder(streaming));
  Application::SetStreamingAssetsPath(streaming);  // where a delta finds the bases never updated
  // EnterMain follows this line at once; the benchmark has no launcher to start.
  bool entered = false, failed = false;
  // CORVID_UPDATE_LOG=1 prints every log line with the seconds since the start, to see where the time goes.
  const bool trace = std::getenv("CORVID_UPDATE_LOG") != nullptr;
  auto start = std::chrono::steady_clock::now();
  const int id = Log::Subscribe([&](LogLevel, std::string_view line) {
    if (trace)
      std::fprintf(stderr, "%8.3f %.*s\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                   static_cast<int>(line.size()), line.data());
    if (line.rfind("【免补丁】更新结束", 0) == 0) entered = true;
    if (line.rfind("【热更新错误】", 0) == 0) failed = true;
  });
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(persistent);
    fs::create_directories(persistent);
    HotUpdate::HotUpdateConfig::ResetInstance();
    EngineLoop engine;
    auto* proxy = SceneObject::Create("HotUpdate")->AddComponent<HotUpdate::HotUpdateProxy>();
    entered = failed = false;
    state.ResumeTiming();
    start = std::chrono::steady_clock::now();
    proxy->StartDoUpdate(false);
    // 0.5 ms of real time is one 0.1 s frame, so the downloader's ten polls
    // a second measure the transfer, not the poll.
    while (!entered && !failed) {
      engine.Step(0.1);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    if (failed) break;
  }
  Log::Unsubscribe(id);
  if (failed) state.SkipWithError("the update failed");
}
BENCHMARK(BM_UpdateFlow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
