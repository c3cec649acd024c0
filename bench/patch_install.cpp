// The patch install and the script hotfix as the update runs them.
//   BM_PatchChain: DoDownloadPatch then DoUnzipPatch of the chain that
//     bench/patch_install.sh publishes on nginx (CORVID_PATCH_BASE, the patch
//     base address; CORVID_PATCH_PERSISTENT, emptied before each run). The
//     script runs curl, md5sum and unzip on the same files.
//   BM_HotfixStored200: a hotfix run whose 200 scripts are all stored
//     already (no request is made): reading the three stored maps, deciding,
//     and writing them back.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "boot/md5.h"
#include "hotupdate/hot_update_config.h"
#include "hotupdate/hot_update_lua.h"
#include "hotupdate/hot_update_proxy.h"
#include "platform/app/application.h"
#include "platform/core/engine_loop.h"
#include "platform/data/json_document.h"
#include "platform/io/preferences.h"
#include "platform/core/scene_object.h"

namespace {

using namespace corvid;
namespace fs = std::filesystem;

const char* Env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

// As in bench/download.cpp: 1 ms of real time is one 0.1 s frame, so the
// downloader's ten polls a second measure the transfer, not the poll.
void StepUntilDone(EngineLoop& engine, const RoutineHandle& h) {
  while (!h.Done()) {
    engine.Step(0.1);
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
}

void BM_PatchChain(benchmark::State& state) {
  const char* base = Env("CORVID_PATCH_BASE");
  const char* persistent = Env("CORVID_PATCH_PERSISTENT");
  if (!base || !persistent) return state.SkipWithError("CORVID_PATCH_BASE / CORVID_PATCH_PERSISTENT not set");
  Application::SetPersistentDataPath(persistent);
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(persistent);
    fs::create_directories(persistent);
    state.ResumeTiming();
    EngineLoop engine;
    HotUpdate::HotUpdateConfig::ResetInstance();
    HotUpdate::HotUpdateConfig::Instance().DownloadPatchUrlList = {base};
    auto* proxy = SceneObject::Create("HotUpdate")->AddComponent<HotUpdate::HotUpdateProxy>();
    proxy->_downloadPatchList = {"patch_fw_1.0.0_1.0.1", "patch_fw_1.0.1_1.0.2"};
    bool downloaded = false, unzipped = false;
    StepUntilDone(engine, proxy->StartRoutine(proxy->DoDownloadPatch(
                              [&](bool ok, const std::string&) { downloaded = ok; })));
    if (!downloaded) return state.SkipWithError("download failed");
    StepUntilDone(engine, proxy->StartRoutine(proxy->DoUnzipPatch([&](bool ok, const std::string&) { unzipped = ok; })));
    if (!unzipped) return state.SkipWithError("extraction failed");
  }
}
BENCHMARK(BM_PatchChain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_HotfixStored200(benchmark::State& state) {
  std::string tmpl = (fs::temp_directory_path() / "corvid-hotfix-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) return state.SkipWithError("no temporary folder");
  const std::string dir = tmpl;
  Application::SetPersistentDataPath(dir + "/persistent");
  fs::create_directories(dir + "/persistent");
  Preferences::CloseDefault();
  EngineLoop engine;
  using HotUpdate::HotUpdateLua;
  HotUpdateLua::Map urls, contents, md5s;
  for (int i = 0; i < 200; ++i) {
    const std::string name = "Game/Module" + std::to_string(i) + ".lua";
    std::string text = "-- module " + std::to_string(i) + "\nlocal M = {}\n";
    while (text.size() < 4096) text += "function M.f" + std::to_string(text.size()) + "() return " + std::to_string(i) + " end\n";
    urls[name] = "http://127.0.0.1:1/hotfix/" + name;
    md5s[name] = Md5::Encode(std::string_view(text));
    contents[name] = std::move(text);
  }
  HotUpdateLua::SetLocalSaveHotfixUrlDic(urls);
  HotUpdateLua::SetLocalSaveHotfixContentDic(contents);
  HotUpdateLua::SetLocalSaveHotfixMd5Dic(md5s);
  JsonWriter list;
  list.StartObject().Key("1.0.3").StartObject().Key("URL").StartObject();
  for (const auto& [k, v] : urls) list.Key(k).String(v);
  list.EndObject().Key("MD5").StartObject();
  for (const auto& [k, v] : md5s) list.Key(k).String(v);
  list.EndObject().EndObject().EndObject();
  JsonWriter startup;
  startup.StartObject().Key("hotfix_scripts").String(list.Take()).EndObject();
  auto& cfg = HotUpdate::HotUpdateConfig::Instance();
  cfg.LocalVersionArr = {"1.0.3"};
  cfg.IsRemoteCfgInit = true;
  cfg.RemoteStartupCfgDic = JsonDocument::Parse(startup.Take());
  auto* root = SceneObject::Create("HotUpdate")->AddComponent<Component>();
  for (auto _ : state) {
    bool done = false;
    RoutineHandle h = root->StartRoutine(HotUpdateLua::DoUpdate([&](bool) { done = true; }));
    while (!h.Done()) engine.Step(0.1);
    if (!done || HotUpdateLua::HotfixLuaFileDic->size() != 200) return state.SkipWithError("scripts lost");
  }
  Preferences::CloseDefault();
  HotUpdate::HotUpdateConfig::ResetInstance();
  fs::remove_all(dir);
}
BENCHMARK(BM_HotfixStored200)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
