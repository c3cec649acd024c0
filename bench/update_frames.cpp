// The longest frame of the loading screen while an update attempt waits on a
// dead server (it accepts connections and never answers; the client carries
// a key, so the release metadata is asked first), against the longest frame
// of the same screen idle. Two seconds of frames at 60 a second each; the
// counters are the longest frame, the longest after the first (which starts
// the attempt: it reads client.json and the trust store and sends the first
// requests), and the mean. Goal: no longer than idle (no frame waits on the
// network).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "hotupdate/game_ui_loading.h"
#include "hotupdate/hot_update_config.h"
#include "hotupdate/hot_update_proxy.h"
#include "hotupdate/hotupdate_module.h"
#include "hotupdate/update_screens.h"
#include "hotupdate/update_signature.h"
#include "platform/app/application.h"
#include "platform/core/engine_loop.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/io/package_file.h"
#include "ui/i18n/i18n_module.h"

namespace {

using namespace corvid;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A loopback port that completes connections (the kernel's backlog) and
// never reads or answers.
class DeadServer {
 public:
  DeadServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 64);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~DeadServer() { ::close(fd_); }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

void BM_LongestLoadingFrame(benchmark::State& state) {
  const bool updating = state.range(0) != 0;
  InstallI18nModule();
  InstallHotUpdateModule();
  const fs::path work = fs::temp_directory_path() / ("corvid-frames-" + std::to_string(::getpid()));
  DeadServer dead;
  const std::string key = HotUpdate::UpdateSignature::EncodePublicKey(HotUpdate::UpdateSignature::GenerateKeyPair().publicKey);
  Write(work / "streaming/client.json", R"({"domain_name": ")" + dead.Url() +
                                            R"(", "client_label": "b", "default_channel_no": 1, "update_public_key": ")" +
                                            key + "\"}");
  Write(work / "streaming/version.txt", "1.0.0\n");
  fs::create_directories(work / "persistent");
  Application::SetPersistentDataPath((work / "persistent").string());
  PackageFile::SetInstalled(PackageFile::OpenFolder((work / "streaming").string()));
  HotUpdate::HotUpdateConfig::ResetInstance();
  double longest = 0, later = 0, total = 0;
  int64_t frames = 0;
  // The attempt is under way (its configuration check began) and has not
  // ended within the frames measured.
  int started = 0, ended = 0;
  const int id = Log::Subscribe([&](LogLevel, std::string_view line) {
    if (line.find("DoCheckConfig") != std::string_view::npos) ++started;
    if (line.find("【热更新错误】") != std::string_view::npos) ++ended;
  });
  {
    EngineLoop engine;
    const std::string scene = "{\"name\": \"b\", \"objects\": [" + std::string(UpdateScreensJson()) + "]}";
    engine.LoadSceneNow(*Scene::FromJson(scene, "bench"));
    GameUILoading::ShowLoading("正在初始化环境", 0.5f);
    auto* proxy = updating ? SceneObject::Create("HotUpdate")->AddComponent<HotUpdate::HotUpdateProxy>() : nullptr;
    for (auto _ : state) {
      const auto end = Clock::now() + std::chrono::seconds(2);
      for (bool first = true; Clock::now() < end; first = false) {
        const auto start = Clock::now();
        // Started inside the first frame, as the launcher starts it.
        if (first && proxy) proxy->StartDoUpdate(false);
        engine.Step(1.0 / 60);
        const double frame = std::chrono::duration<double>(Clock::now() - start).count();
        longest = std::max(longest, frame);
        if (!first) later = std::max(later, frame);
        total += frame;
        ++frames;
        std::this_thread::sleep_until(start + std::chrono::microseconds(16667));
      }
    }
  }
  state.counters["longest_ms"] = longest * 1e3;
  state.counters["later_ms"] = later * 1e3;  // the longest after the first
  state.counters["mean_us"] = frames ? total / static_cast<double>(frames) * 1e6 : 0;
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["waiting"] = started > 0 && ended == 0 ? 1 : 0;
  Log::Unsubscribe(id);
  HotUpdate::HotUpdateConfig::ResetInstance();
  PackageFile::SetInstalled(nullptr);
  std::error_code ec;
  fs::remove_all(work, ec);
  fs::remove(work.string() + "/persistent.update_trust.json", ec);
}
BENCHMARK(BM_LongestLoadingFrame)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
