// Resource manager costs: reading a large manifest against a plain RapidJSON
// parse of the same text, loading and unloading through the per-frame step,
// and the per-frame step over many live requests.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "boot/modules_mgr.h"
#include "platform/app/application.h"
#include "platform/core/engine_loop.h"
#include "platform/io/package_file.h"
#include "platform/io/zip_writer.h"
#include "resources/resource_manager.h"

namespace corvid {
namespace {

namespace fs = std::filesystem;

// Bundle 0 has no dependency and every other bundle depends on it. Assets are dealt out in turn:
// with 2,000 bundles, asset 2100 goes to Folder63 (2100 % 97) and bundle 100. bundles must be
// above zero when there are assets, because it is the divisor.
std::string MakeManifest(int assets, int bundles) {
  std::string text = "{\"bundles\": [";
  for (int b = 0; b < bundles; ++b) {
    if (b) text += ",";
    text += "{\"name\": \"bundle_" + std::to_string(b) + "\", \"deps\": [" + (b ? "0" : "") + "]}";
  }
  text += "], \"assets\": {";
  for (int a = 0; a < assets; ++a) {
    if (a) text += ",";
    text += "\"Assets/Media/Content/Folder" + std::to_string(a % 97) + "/asset_" + std::to_string(a) + ".txt\": " +
            std::to_string(a % bundles);
  }
  return text + "}}";
}

void BM_ReadManifest(benchmark::State& state) {
  const std::string text = MakeManifest(100000, 2000);
  for (auto _ : state) {
    // Emptying the manager of the previous iteration's manifest is kept out of the measured time.
    state.PauseTiming();
    ResourceManager::Reset();
    state.ResumeTiming();
    ResourceManager::ReadManifestText(text, "Lua64");
  }
  // The manager's state is static and would otherwise carry this manifest into the next benchmark.
  ResourceManager::Reset();
  state.SetBytesProcessed(static_cast<int64_t>(text.size() * state.iterations()));
}
BENCHMARK(BM_ReadManifest)->Unit(benchmark::kMillisecond);

void BM_RapidJsonParseManifest(benchmark::State& state) {
  const std::string text = MakeManifest(100000, 2000);
  for (auto _ : state) {
    // A fresh document on each iteration makes every parse pay for its own allocation and release.
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    benchmark::DoNotOptimize(doc.IsObject());
  }
  state.SetBytesProcessed(static_cast<int64_t>(text.size() * state.iterations()));
}
BENCHMARK(BM_RapidJsonParseManifest)->Unit(benchmark::kMillisecond);

// 100 bundles of `per_bundle` text assets under a temporary persistent folder.
class Content {
 public:
  // The one temporary folder serves as both the persistent data folder and the installed package.
  // Each bundle becomes a zip in Bundle/Base whose file name is the bundle's name in the manifest,
  // such as b3.
  Content(int bundles, int per_bundle) : root_(fs::temp_directory_path() / ("corvid-bench-res-" + std::to_string(getpid()))) {
    fs::remove_all(root_);
    fs::create_directories(root_ / "Bundle/Base");
    std::string manifest = "{\"bundles\": [";
    std::string assets;
    for (int b = 0; b < bundles; ++b) {
      manifest += std::string(b ? "," : "") + "{\"name\": \"b" + std::to_string(b) + "\", \"deps\": []}";
      ZipWriter writer((root_ / ("Bundle/Base/b" + std::to_string(b))).string());
      for (int a = 0; a < per_bundle; ++a) {
        std::string name = "Assets/Media/A/" + std::to_string(b) + "/" + std::to_string(a) + ".txt";
        writer.AddBytes(name, std::string(256, 'x'));
        // The comma depends on the whole string being empty and not on a, because the list runs on
        // across bundles.
        assets += std::string(assets.empty() ? "" : ",") + "\"" + name + "\": " + std::to_string(b);
        // Load paths leave out the "Assets/Media/" prefix that the archive and manifest use:
        // "Assets/Media/A/3/7.txt" is loaded as "A/3/7.txt".
        paths_.push_back("A/" + std::to_string(b) + "/" + std::to_string(a) + ".txt");
      }
      writer.Commit();
    }
    manifest += "], \"assets\": {" + assets + "}}";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // package is opened below.
    std::ofstream(root_ / "modules_conf.json") << R"({"content": []})";
    Application::SetPlatform(RuntimePlatform::Android);
    Application::SetPersistentDataPath(root_.string());
    PackageFile::SetInstalled(PackageFile::OpenFolder(root_.string()));
    Modules_Mgr::ResetInstance();
    // The reset must come before the manifest is read, or it would discard it.
    ResourceManager::Reset();
    ResourceManager::ReadManifestText(manifest, "Lua64");
  }
  ~Content() {
    // The manager is reset while the package and its files still exist; only then is the package
    // uninstalled and the folder deleted.
    ResourceManager::Reset();
    PackageFile::SetInstalled(nullptr);
    fs::remove_all(root_);
  }
  const std::vector<std::string>& Paths() const { return paths_; }

 private:
  fs::path root_;
  std::vector<std::string> paths_;
};


void BM_LoadUseUnloadSync(benchmark::State& state) {
  // Declared before the content so that it is destroyed after it: the content's destructor still
  // uses the resource manager. The other benchmarks below keep the same order.
  EngineLoop loop;
  Content content(100, 100);
  for (auto _ : state) {
    for (const auto& path : content.Paths()) {
      auto req = ResourceManager::LoadAsset(path);
      benchmark::DoNotOptimize(req->asset());
      ResourceManager::UnloadAsset(req);
    }
    // A single step follows all 10,000 loads and unloads, so its cost is spread over them.
    ResourceManager::Update();
  }
  state.SetItemsProcessed(static_cast<int64_t>(content.Paths().size() * state.iterations()));
}
BENCHMARK(BM_LoadUseUnloadSync)->Unit(benchmark::kMillisecond);

void BM_LoadUseUnloadAsync(benchmark::State& state) {
  EngineLoop loop;
  Content content(100, 100);
  for (auto _ : state) {
    // The callbacks hold a reference to this counter, so the iteration must not end before all of
    // them have run. The while loop ensures that by stepping the manager until the count reaches
    // the number of requests.
    size_t done = 0;
    std::vector<std::shared_ptr<AssetRequest>> reqs;
    for (const auto& path : content.Paths())
      reqs.push_back(ResourceManager::LoadAssetAsync(path, [&](Object*) { ++done; }));
    while (done < reqs.size()) ResourceManager::Update();
    for (auto& r : reqs) ResourceManager::UnloadAsset(r);
    ResourceManager::Update();
  }
  state.SetItemsProcessed(static_cast<int64_t>(content.Paths().size() * state.iterations()));
}
BENCHMARK(BM_LoadUseUnloadAsync)->Unit(benchmark::kMillisecond);

void BM_FrameStepWithLiveRequests(benchmark::State& state) {
  EngineLoop loop;
  Content content(100, 1000);
  // Holding the 100 x 1,000 requests without unloading them keeps them live for the whole
  // measurement.
  std::vector<std::shared_ptr<AssetRequest>> held;
  for (const auto& path : content.Paths()) held.push_back(ResourceManager::LoadAsset(path));
  // One untimed step takes whatever work the loads left for the first frame, so the loop measures
  // the steady state.
  ResourceManager::Update();
  for (auto _ : state) ResourceManager::Update();
  state.counters["live"] = static_cast<double>(ResourceManager::LiveAssetCount());
}
BENCHMARK(BM_FrameStepWithLiveRequests)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvid

BENCHMARK_MAIN();
