// Development mode: the reload of one changed script of a 2,000-script game
// folder, the main thread's share (goal: at most 5 ms of the frame), and the
// time from its save to the main-thread queue (it must be in before the next
// frame); laying out and drawing 200 elements with wrapped text into a
// 1920x1080 snapshot (goal <= 20 ms); a template served from the content
// folder against the same template loaded from its bundle (goal <= 1.5x).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <lua.hpp>

#include "boot/game_thread_queue.h"
#include "platform/app/application.h"
#include "platform/core/engine_loop.h"
#include "platform/core/scene_object.h"
#include "platform/input/input.h"
#include "platform/io/development_assets.h"
#include "platform/io/zip_writer.h"
#include "platform/lua/lua_state.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_snapshot.h"
#include "resources/resource_manager.h"
#include "tools/script_reloader.h"

using namespace corvid;
namespace fs = std::filesystem;

namespace {

fs::path TempFolder(const char* name) {
  fs::path p = fs::temp_directory_path() / (std::string("corvid-bench-") + name + "-" + std::to_string(::getpid()));
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

std::string Module(int n, int version) {
  std::string s = "local M = {}\n";
  for (int f = 0; f < 20; ++f)
    s += "function M.f" + std::to_string(f) + "(x) return x + " + std::to_string(n + f + version) + " end\n";
  return s + "return M\n";
}

// 2,000 scripts in 50 folders, every one of them loaded.
struct ScriptFolder {
  fs::path root = TempFolder("scripts");
  LuaState state;
  std::string changed;
  ScriptFolder() {
    for (int n = 0; n < 2000; ++n) {
      std::string dir = "Dir", name = "M";
      dir += std::to_string(n % 50);
      name += std::to_string(n);
      const fs::path file = root / dir / (name + ".lua");
      fs::create_directories(file.parent_path());
      std::ofstream(file) << Module(n, 0);
      lua_State* L = state.L();
      luaL_loadfile(L, file.c_str());
      lua_call(L, 0, 1);
      lua_getglobal(L, "package");
      lua_getfield(L, -1, "loaded");
      lua_pushvalue(L, -3);
      lua_setfield(L, -2, (dir + "." + name).c_str());
      lua_settop(L, 0);
    }
    changed = (root / "Dir7/M1007.lua").string();
  }
  ~ScriptFolder() { fs::remove_all(root); }
};

void Save(const std::string& file, const std::string& text) {
  std::ofstream(file + ".new") << text;
  fs::rename(file + ".new", file);
}

}  // namespace

static void ReloadOneScriptOf2000(benchmark::State& s) {
  ScriptFolder folder;
  GameThreadQueue::Init();
  ScriptReloader::Start({folder.root.string()});
  int version = 0;
  for (auto _ : s) {
    s.PauseTiming();
    Save(folder.changed, Module(1007, ++version));
    s.ResumeTiming();
    if (!ScriptReloader::Reload(folder.state, folder.changed)) s.SkipWithError("the reload failed");
  }
  // From the save to the action waiting in the main-thread queue.
  double worst = 0;
  for (int i = 0; i < 20; ++i) {
    GameThreadQueue::Update();
    const auto start = std::chrono::steady_clock::now();
    Save(folder.changed, Module(1007, ++version));
    while (GameThreadQueue::PendingCount() == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(2))
      std::this_thread::yield();
    worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  ScriptReloader::Stop();
  GameThreadQueue::Shutdown();
  s.counters["worst_ms_save_to_queue"] = worst;
}
BENCHMARK(ReloadOneScriptOf2000)->Unit(benchmark::kMillisecond);

static void Snapshot200WrappedElements(benchmark::State& s) {
  EngineLoop engine;
  Screen::SetSize(1920, 1080);
  SceneObject* root = SceneObject::Create("Screen");
  auto* rt = root->AddComponent<RectTransform>();
  rt->anchorMin = {0, 0};
  rt->anchorMax = {1, 1};
  rt->sizeDelta = {0, 0};
  for (int i = 0; i < 200; ++i) {
    SceneObject* cell = SceneObject::Create("Cell");
    cell->GetTransform()->SetParent(root->GetTransform());
    auto* crt = cell->AddComponent<RectTransform>();
    crt->anchorMin = crt->anchorMax = {0, 1};
    crt->pivot = {0, 1};
    crt->anchoredPosition = {static_cast<float>(i % 10) * 192.0f, -static_cast<float>(i / 10) * 54.0f};
    crt->sizeDelta = {186, 50};
    cell->AddComponent<UIImage>()->color = Color(0.2f, 0.25f, 0.35f, 1);
    SceneObject* label = SceneObject::Create("Label");
    label->GetTransform()->SetParent(cell->GetTransform());
    auto* lrt = label->AddComponent<RectTransform>();
    lrt->anchorMin = {0, 0};
    lrt->anchorMax = {1, 1};
    lrt->sizeDelta = {-8, -4};
    Text* text = label->AddComponent<Text>();
    text->fontSize = 14;
    text->SetText("Item " + std::to_string(i) + ": the quick brown fox jumps over the lazy dog");
  }
  for (auto _ : s) benchmark::DoNotOptimize(UISnapshot::Capture());
}
BENCHMARK(Snapshot200WrappedElements)->Unit(benchmark::kMillisecond);

namespace {

// A screen template of 40 elements, as the game's windows are.
std::string TemplateJson() {
  std::string children;
  for (int i = 0; i < 40; ++i) {
    if (i) children += ",";
    children += R"({"name": "E)" + std::to_string(i) +
                R"(", "components": [{"type": "RectTransform", "fields": {"anchoredPosition": [10, 20], "sizeDelta": [200, 40]}},
                   {"type": "Text", "fields": {"text": "Label of element", "fontSize": 24}}]})";
  }
  return R"({"name": "Window", "components": [{"type": "RectTransform"}], "children": [)" + children + "]}";
}

void LoadAndUnload(benchmark::State& s) {
  for (auto _ : s) {
    auto req = ResourceManager::LoadAsset("UI/Window.prefab");
    if (!req || !req->asset()) s.SkipWithError("no template");
    ResourceManager::UnloadAsset(req);
    ResourceManager::Update();  // unloads the asset and its bundle: the next load reads it again
  }
}

}  // namespace

static void TemplateFromBundle(benchmark::State& s) {
  const fs::path root = TempFolder("bundle");
  {
    fs::create_directories(root / "Lua64");
    ZipWriter writer((root / "Lua64/base_lua64_ui").string());
    writer.AddBytes("Assets/Media/UI/Window.prefab", TemplateJson());
    writer.Commit();
  }
  Application::Reset();
  Application::SetPlatform(RuntimePlatform::Android);
  Application::SetPersistentDataPath(root.string());
  EngineLoop engine;
  ResourceManager::ReadManifestText(R"({"bundles": [{"name": "base_lua64_ui", "deps": []}],
                                        "assets": {"Assets/Media/UI/Window.prefab": 0}})", "Lua64");
  LoadAndUnload(s);
  ResourceManager::Reset();
  fs::remove_all(root);
}
BENCHMARK(TemplateFromBundle)->Unit(benchmark::kMicrosecond);

static void TemplateFromContentFolder(benchmark::State& s) {
  const fs::path root = TempFolder("content");
  fs::create_directories(root / "Assets/Media/UI");
  std::ofstream(root / "Assets/Media/UI/Window.prefab") << TemplateJson();
  Application::Reset();
  Application::SetPlatform(RuntimePlatform::LinuxPlayer);
  DevelopmentAssets::SetContentFolder(root.string());
  EngineLoop engine;
  LoadAndUnload(s);
  ResourceManager::Reset();
  DevelopmentAssets::Reset();
  fs::remove_all(root);
}
BENCHMARK(TemplateFromContentFolder)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
