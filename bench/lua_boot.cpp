// The Lua host's share of the demo's start: from the end of the launcher's
// 3.5 s wait to the boot script's `init` having run (LuaJIT start, class
// registration of every subsystem linked here, the native modules, the boot
// script), stepping fixed 1/60 s frames back to back as `corvid run --fast`
// does. The frames the routine waits by design cost microseconds here and
// are counted in; "work_ms" is LuaManager's own measure without them.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "boot/event_system.h"
#include "boot/game_settings.h"
#include "boot/lua_const.h"
#include "boot/lua_manager.h"
#include "boot/modules_mgr.h"
#include "boot/startup.h"
#include "boot/startup_status.h"
#include "corvid/install_modules.h"
#include "platform/app/application.h"
#include "platform/io/builtin_resources.h"
#include "platform/core/engine_loop.h"
#include "platform/core/log.h"
#include "platform/io/package_file.h"
#include "platform/core/scene.h"
#include "platform/core/time.h"

namespace corvid {
namespace {

namespace fs = std::filesystem;

// Run from the source folder (scripts/bench.sh does), or name the demo in CORVID_DEMO.
std::string DemoDir() {
  const char* dir = std::getenv("CORVID_DEMO");
  return fs::absolute(dir ? dir : "examples/demo").lexically_normal().generic_string();
}

void SetUp(const std::string& persistent) {
  const std::string game = DemoDir();
  Application::Reset();
  Application::SetPlatform(RuntimePlatform::LinuxPlayer);
  Application::SetDataPath(game);
  Application::SetPersistentDataPath(persistent);
  Application::SetStreamingAssetsPath(game + "/StreamingAssets");
  BuiltinResources::SetFolder(game + "/Resources");
  PackageFile::SetInstalled(PackageFile::OpenFolder(game + "/StreamingAssets"));
  LuaConst::Reset();
  app::InstallModules();
}

void BM_BootToInit(benchmark::State& state) {
  const std::string persistent = (fs::temp_directory_path() / "corvid_bench_lua_boot").string();
  fs::create_directories(persistent);
  SetUp(persistent);
  const int quiet = Log::Subscribe([](LogLevel, std::string_view) {});
  double work = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Startup::ResetStatics();
    StartupStatus::Reset();
    GameSettings::ResetInstance();
    auto engine = std::make_unique<EngineLoop>();
    engine->LoadSceneNow(*Scene::FromFile(DemoDir() + "/Scenes/boot.json"));
    // The launcher's wait: not counted.
    while (Time::GameTime() < 3.5) engine->Step(1.0 / 60);
    state.ResumeTiming();
    int frames = 0;
    while (!Engine::EventSystem::LuaFunction() && !StartupStatus::Failure() && frames < 100000) {
      engine->Step(1.0 / 60);
      ++frames;
    }
    state.PauseTiming();
    if (StartupStatus::Failure()) state.SkipWithError(StartupStatus::Failure()->c_str());
    work += LuaManager::LastInitWorkSeconds();
    state.counters["frames"] = frames;
    engine.reset();
    state.ResumeTiming();
  }
  state.counters["work_ms"] = work * 1000 / static_cast<double>(state.iterations());
  Log::Unsubscribe(quiet);
  fs::remove_all(persistent);
}
BENCHMARK(BM_BootToInit)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace corvid

BENCHMARK_MAIN();
