// `corvid run --game DIR`: sets the application up from the command line and
// the game folder, loads the boot scene and runs the frame loop.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "boot/client_util.h"
#include "boot/lua_manager.h"
#include "boot/startup_status.h"
#include "command.h"
#include "hotupdate/update_screens.h"
#include "install_modules.h"
#include "platform/application.h"
#include "platform/builtin_resources.h"
#include "platform/engine_loop.h"
#include "platform/json_document.h"
#include "platform/log.h"
#include "platform/package_file.h"
#include "platform/scene.h"
#include "platform/scene_object.h"
#include "tools/script_console.h"

namespace corvid::app {

namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: corvid run --game DIR [--persistent DIR] [--platform editor|linux|windows|osx|android|ios]\n"
    "                  [--arch VALUE] [--network wifi|carrier|none] [--package FILE]\n"
    "                  [--frames N] [--fast] [--fps N] [--console [--console-codepage GBK]]\n";

struct RunOptions {
  std::string game;
  std::string persistent;
  RuntimePlatform platform = RuntimePlatform::LinuxPlayer;
  std::string arch = "aarch64";
  NetworkReachability network = NetworkReachability::ReachableViaLocalAreaNetwork;
  std::string package;
  int64_t frames = -1;
  bool fast = false;
  int fps = 0;
  bool console = false;       // the script console on this terminal
  std::string console_codepage;  // "" the terminal's own
};

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

int64_t ParseCount(const std::string& option, const std::string& text) {
  size_t used = 0;
  long long value = 0;
  try {
    value = std::stoll(text, &used);
  } catch (...) {
    used = 0;
  }
  if (used != text.size() || value < 0) throw UsageError(option + " needs a whole number >= 0, not \"" + text + "\"");
  return value;
}

RunOptions ParseOptions(const std::vector<std::string>& args) {
  RunOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
      return args[++i];
    };
    if (a == "--game") {
      o.game = value();
    } else if (a == "--persistent") {
      o.persistent = value();
    } else if (a == "--platform") {
      const std::string& p = value();
      if (!ParseRuntimePlatform(p, &o.platform)) throw UsageError("unknown platform \"" + p + "\"");
    } else if (a == "--arch") {
      o.arch = value();
    } else if (a == "--network") {
      const std::string& n = value();
      if (n == "wifi") o.network = NetworkReachability::ReachableViaLocalAreaNetwork;
      else if (n == "carrier") o.network = NetworkReachability::ReachableViaCarrierDataNetwork;
      else if (n == "none") o.network = NetworkReachability::NotReachable;
      else throw UsageError("unknown network \"" + n + "\" (wifi, carrier or none)");
    } else if (a == "--package") {
      o.package = value();
    } else if (a == "--frames") {
      o.frames = ParseCount(a, value());
    } else if (a == "--fast") {
      o.fast = true;
    } else if (a == "--console") {
      o.console = true;
    } else if (a == "--console-codepage") {
      o.console_codepage = value();
    } else if (a == "--fps") {
      o.fps = static_cast<int>(ParseCount(a, value()));
      if (o.fps == 0) throw UsageError("--fps needs a rate above 0");
    } else {
      throw UsageError("unknown option \"" + a + "\"");
    }
  }
  if (o.game.empty()) throw UsageError("--game DIR is required");
  return o;
}

// The user's data folder for the product, as the XDG base directories say.
std::string DefaultPersistentFolder(const std::string& product) {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') return std::string(xdg) + "/" + product;
  if (const char* home = std::getenv("HOME"); home && home[0]) return std::string(home) + "/.local/share/" + product;
  return (fs::temp_directory_path() / product).string();
}

std::string ReadString(JsonView root, const char* key, const std::string& source) {
  JsonView v = root.Find(key);
  if (!v || v.IsNull()) return {};
  if (!v.IsString()) throw std::runtime_error(source + ": \"" + key + "\" must be a string");
  return std::string(v.GetString());
}

// game.json: {"product_name": "...", "identifier": "...", "version": "..."}, all optional.
void ApplyGameJson(const std::string& game) {
  const std::string path = game + "/game.json";
  std::string product = fs::path(game).filename().string();
  std::string identifier = "com.corvid." + product;
  std::string version = "1.0.0";
  if (ClientUtil::CheckFileExist(path)) {
    const JsonDocument doc = JsonDocument::Parse(ClientUtil::ReadFile(path), path);
    if (!doc.Root().IsObject()) throw std::runtime_error(path + ": expected a JSON object");
    if (auto v = ReadString(doc.Root(), "product_name", path); !v.empty()) product = v;
    if (auto v = ReadString(doc.Root(), "identifier", path); !v.empty()) identifier = v;
    if (auto v = ReadString(doc.Root(), "version", path); !v.empty()) version = v;
  }
  Application::SetProductName(product);
  Application::SetIdentifier(identifier);
  Application::SetVersion(version);
}

void SetUpApplication(const RunOptions& o) {
  std::error_code ec;
  const fs::path game = fs::absolute(o.game, ec).lexically_normal();
  if (!fs::is_directory(game)) throw std::runtime_error("the game folder " + o.game + " does not exist");
  std::string game_dir = game.generic_string();
  if (game_dir.size() > 1 && game_dir.back() == '/') game_dir.pop_back();

  Application::Reset();
  ApplyGameJson(game_dir);
  Application::SetPlatform(o.platform);
  Application::SetAndroidProperty("os.arch", o.arch);
  Application::SetInternetReachability(o.network);
  Application::SetDataPath(game_dir);

  const std::string persistent =
      o.persistent.empty() ? DefaultPersistentFolder(Application::ProductName()) : fs::absolute(o.persistent).generic_string();
  fs::create_directories(persistent, ec);
  if (ec) throw std::runtime_error("can't create the persistent folder " + persistent + ": " + ec.message());
  Application::SetPersistentDataPath(persistent);

  BuiltinResources::SetFolder(game_dir + "/Resources");
  if (Application::IsMobilePlatform()) {
    const std::string package = o.package.empty() ? game_dir + "/package.apk" : fs::absolute(o.package).generic_string();
    std::string error;
    auto file = PackageFile::OpenZip(package, &error);
    if (!file) throw std::runtime_error("can't open the package " + package + ": " + error);
    PackageFile::SetInstalled(std::move(file));
    Application::SetStreamingAssetsPath("jar:file://" + package + "!/assets");
  } else {
    const std::string streaming = game_dir + "/StreamingAssets";
    PackageFile::SetInstalled(PackageFile::OpenFolder(streaming));
    Application::SetStreamingAssetsPath(streaming);
  }
}

std::shared_ptr<Scene> LoadBootScene(const std::string& game) {
  const std::string path = game + "/Scenes/boot.json";
  if (ClientUtil::CheckFileExist(path)) return Scene::FromFile(path);
  return Scene::FromJson(DefaultBootSceneJson(), "the default boot scene");
}

// Set by SIGINT and SIGTERM: the run ends after the frame, and the services
// still go down in their order.
volatile std::sig_atomic_t g_stop_requested = 0;
void OnStopSignal(int) { g_stop_requested = 1; }

// Ends the run once the start-up has failed (so that the exit status tells)
// or a stop signal arrived.
class StartupWatch : public Component {
 protected:
  void Update() override {
    if (StartupStatus::Failure() || g_stop_requested) Application::Quit();
  }
};

int Run(const std::vector<std::string>& args) {
  RunOptions options;
  try {
    options = ParseOptions(args);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "corvid run: %s\n%s", e.what(), kUsage);
    return 2;
  }
  const int log_id = Log::SubscribeStderr();
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
  int status = 0;
  try {
    SetUpApplication(options);
    InstallModules();
    StartupStatus::Reset();
    EngineLoop engine;
    engine.SetSceneFolder(Application::DataPath() + "/Scenes");
    auto scene = LoadBootScene(Application::DataPath());
    SceneObject* watch = SceneObject::Create("corvid run");
    watch->MarkPersistent();
    watch->AddComponent<StartupWatch>();
    engine.LoadSceneNow(*scene);
    if (options.console) {
      ScriptConsole::Options console;
      console.code_page = options.console_codepage;
      console.echo_log = false;  // the log already goes to this terminal
      ScriptConsole::Init(console);
    }
    EngineLoop::RunOptions run;
    run.frames = options.frames;
    run.fast = options.fast;
    run.fps = options.fps;
    engine.Run(run);
    if (options.console) ScriptConsole::Shutdown();
    engine.NotifyApplicationQuit();
  } catch (const std::exception& e) {
    StartupStatus::Fail(e.what());
  }
  // The engine is gone here: every component has been destroyed in order.
  if (const auto& failure = StartupStatus::Failure()) {
    std::fprintf(stderr, "corvid run: start-up failed: %s\n", failure->c_str());
    status = 1;
  }
  Log::Unsubscribe(log_id);
  return status;
}

const CommandRegistration kRun("run", "run a game folder (corvid run --game DIR [options])", Run);

}  // namespace

}  // namespace corvid::app
