// `corvid run --game DIR`: sets the application up from the command line and
// the game folder, loads the boot scene and runs the frame loop.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "boot/client_util.h"
#include "boot/launcher.h"
#include "boot/lua_manager.h"
#include "boot/startup.h"
#include "boot/startup_status.h"
#include "input/easy_touch.h"
#include "input/touch_script.h"
#include "command.h"
#include "hotupdate/hot_update_proxy_debug.h"
#include "hotupdate/update_screens.h"
#include "install_modules.h"
#include "options.h"
#include "platform/data/error.h"
#include "run_screens.h"
#include "platform/app/application.h"
#include "platform/io/builtin_resources.h"
#include "platform/io/development_assets.h"
#include "platform/core/engine_loop.h"
#include "platform/input/input.h"
#include "platform/data/json_document.h"
#include "platform/core/log.h"
#include "platform/io/package_file.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/ui/ui_snapshot.h"
#include "sdk/sdk_module.h"
#include "tools/script_console.h"
#include "tools/script_reloader.h"

namespace corvid::app {

namespace {

namespace fs = std::filesystem;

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
  int screen_width = 1920, screen_height = 1080;
  std::string touches;         // a touch script to replay
  std::string record_touches;  // where to write the gesture events sent
  std::vector<std::pair<int64_t, std::string>> snapshots;  // frame, PNG file
  std::string sdk;             // "default", "android" or "" (by platform)
  std::string sdk_answers;     // the stand-in SDK's answers
  ScreenOptions screens;       // --press, --lang
  bool console = false;       // the script console on this terminal
  bool console_exit_quits = false;
  std::string console_codepage;  // "" the terminal's own
  std::string patch_server;      // the development patch selector's server
  std::string select_label;      // the label it installs without a person
  std::string content;           // the development asset source's folder
  bool watch = false;            // reload scripts as they are saved
};

// A picture asked for must be written: its folder has to exist (none is made
// on a guess) and the name must not be a folder.
std::string SnapshotTarget(const std::string& file) {
  std::error_code ec;
  if (fs::is_directory(file, ec)) throw UsageError("--snapshot: " + file + " is a folder; name the picture's file");
  const fs::path folder = fs::path(file).parent_path();
  if (!folder.empty() && !fs::is_directory(folder, ec))
    throw UsageError("--snapshot: the folder " + folder.string() + " of " + file + " does not exist");
  return file;
}

// The options of `corvid run`, declared once for parsing and for the help.
RunOptions ParseOptions(const std::vector<std::string>& args) {
  RunOptions o;
  OptionSet set("corvid run --game DIR [options]",
                "Runs a game folder: sets the application up from these options and the folder,\n"
                "loads the boot scene and runs the frame loop.");
  set.Value("--game", "DIR", "the game folder (Resources/, StreamingAssets/, Scenes/, game.json)",
            [&](const std::string& v) { o.game = v; });
  set.Value("--content", "DIR",
            "desktop platforms: assets that the manifest does not list are read from\n"
            "DIR/Assets/Media/... (default: the game folder's Content/, when it exists)",
            [&](const std::string& v) { o.content = v; });
  set.Flag("--watch",
           "desktop platforms: a script of Engine/Lua or Lua that is saved is reloaded into\n"
           "the running game on the next frame (its module runs again; OnScriptChanged(name)\n"
           "is called); one that fails to load keeps the old and the error names file and line",
           [&] { o.watch = true; });
  set.Value("--persistent", "DIR",
            "the persistent data folder (default: $XDG_DATA_HOME/<product>,\nelse ~/.local/share/<product>)",
            [&](const std::string& v) { o.persistent = v; });
  set.Value("--platform", "P", "editor, linux, windows, osx, android or ios (default linux)",
            [&](const std::string& v) {
              if (!ParseRuntimePlatform(v, &o.platform)) throw UsageError("unknown platform '" + v + "'");
            });
  set.Value("--arch", "VALUE", "the Android system property \"os.arch\" (default aarch64)",
            [&](const std::string& v) { o.arch = v; });
  set.Value("--network", "N", "wifi, carrier or none (default wifi)", [&](const std::string& n) {
    if (n == "wifi") o.network = NetworkReachability::ReachableViaLocalAreaNetwork;
    else if (n == "carrier") o.network = NetworkReachability::ReachableViaCarrierDataNetwork;
    else if (n == "none") o.network = NetworkReachability::NotReachable;
    else throw UsageError("unknown network '" + n + "' (wifi, carrier or none)");
  });
  set.Value("--package", "FILE", "Android and iOS: the installed package (default DIR/package.apk)",
            [&](const std::string& v) { o.package = v; });
  set.Value("--frames", "N", "stop after N frames", [&](const std::string& v) {
    o.frames = OptionSet::ParseInteger("--frames", v, 0, INT64_MAX);
  });
  set.Flag("--fast", "fixed 1/60 s steps back to back, without sleeping", [&] { o.fast = true; });
  set.Value("--fps", "N", "the frame rate to pace real time at (default: the game's, 60)",
            [&](const std::string& v) { o.fps = static_cast<int>(OptionSet::ParseInteger("--fps", v, 1, 1000)); });
  set.Value("--screen", "WxH", "the screen size in pixels (default 1920x1080)", [&](const std::string& v) {
    const size_t x = v.find('x');
    if (x == std::string::npos) throw UsageError("--screen needs WIDTHxHEIGHT, not '" + v + "'");
    o.screen_width = static_cast<int>(OptionSet::ParseInteger("--screen", v.substr(0, x), 1, 16384));
    o.screen_height = static_cast<int>(OptionSet::ParseInteger("--screen", v.substr(x + 1), 1, 16384));
  });
  set.Value("--touches", "FILE",
            "replay the timed touches and mouse actions of FILE, one a line, from the end of\n"
            "start-up (\"0.50 down 0 960 540\", \"0.52 move 0 980 540\", \"1.70 up 0\",\n"
            "\"2.00 mouse down 100 100 alt\"); a line that does not parse is an error",
            [&](const std::string& v) { o.touches = v; });
  set.Value("--record-touches", "FILE", "write every gesture event sent to the scripts to FILE, one a line",
            [&](const std::string& v) { o.record_touches = v; });
  set.Repeated("--snapshot", "FRAME:FILE.png", "write a picture of the UI at the end of that frame",
               [&](const std::string& v) {
                 const size_t colon = v.find(':');
                 if (colon == std::string::npos || colon + 1 == v.size())
                   throw UsageError("--snapshot needs FRAME:FILE.png, not '" + v + "'");
                 o.snapshots.emplace_back(OptionSet::ParseInteger("--snapshot", v.substr(0, colon), 1, INT64_MAX),
                                          SnapshotTarget(v.substr(colon + 1)));
               });
  set.Value("--sdk", "KIND",
            "the publisher SDK: default (fixed success answers at once) or android (the\n"
            "activity stand-in, answering a frame later); default: android on android",
            [&](const std::string& v) {
              if (v != "default" && v != "android") throw UsageError("unknown SDK '" + v + "' (default or android)");
              o.sdk = v;
            });
  set.Value("--sdk-answers", "FILE",
            "the stand-in SDK's answer per method, a JSON object: {\"Login\": \"<text>\" or null,\n"
            "\"GetProperties\": {\"imei\": \"...\"}, ...}",
            [&](const std::string& v) { o.sdk_answers = v; });
  set.Repeated("--press", "LABEL",
               "answer the next message box by pressing its button LABEL (as shown, or its\n"
               "untranslated text), one frame after it shows; a box without a LABEL left waits",
               [&](const std::string& v) { o.screens.presses.push_back(v); });
  set.Value("--lang", "CODE", "the language after the configured one is read: zh_cn, zh_hk, zh_tw,\nen, ko, jp, th or vn",
            [&](const std::string& v) {
              CheckLanguageCode(v);
              o.screens.lang = v;
            });
  set.Flag("--console", "read Lua lines and console commands from this terminal after start-up",
           [&] { o.console = true; });
  set.Flag("--console-exit-quits", "end the game when the console's input ends (Ctrl-D)",
           [&] { o.console_exit_quits = true; });
  set.Value("--console-codepage", "CP", "convert the console's input and output from and to CP (GBK)",
            [&](const std::string& v) { o.console_codepage = v; });
  set.Value("--patch-server", "URL",
            "the development patch server: the patch selector is shown at start and loads\n"
            "URL/android_version.sh", [&](const std::string& v) { o.patch_server = v; });
  set.Value("--select", "LABEL", "install LABEL from the patch server once its list has loaded",
            [&](const std::string& v) { o.select_label = v; });
  set.Epilog(
      "Exit status: 0 when the run ends (the frames are done or the game quit); 1 when the\n"
      "start-up fails (the last line names the file and position at fault), a message box\n"
      "has no button for a --press LABEL (the line names the box and its buttons) or a\n"
      "--snapshot was not written (its frame was never reached, or writing failed); 2 for a\n"
      "bad command line; 3 when the run ended inside the update (the frames ran out during it,\n"
      "it ended in an error box, or --select named a label not in the list), the last line\n"
      "naming the cause; a script's Application.Quit(code) ends it with that code. SIGINT and\n"
      "SIGTERM end the run after the current frame, with status 130 after SIGINT (Ctrl-C).");
  set.Parse(args);
  if (o.game.empty()) set.Fail("--game DIR is required");
  if (!o.select_label.empty() && o.patch_server.empty()) set.Fail("--select needs --patch-server URL");
  if (o.watch && (o.platform == RuntimePlatform::Android || o.platform == RuntimePlatform::IPhonePlayer))
    set.Fail("--watch is for desktop platforms: a device reads its scripts from its package");
  return o;
}

// The user's data folder for the product, as the XDG base directories say.
std::string DefaultPersistentFolder(const std::string& product) {
  // Only an absolute path counts; a relative or empty XDG_DATA_HOME is passed over and HOME is
  // tried next. With /data and the product "demo" the result is /data/demo.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') return std::string(xdg) + "/" + product;
  if (const char* home = std::getenv("HOME"); home && home[0]) return std::string(home) + "/.local/share/" + product;
  // With neither variable usable, the data goes to the system's temporary folder, where it may not
  // outlast a restart.
  return (fs::temp_directory_path() / product).string();
}

std::string ReadString(JsonView root, const char* key, const std::string& source) {
  JsonView v = root.Find(key);
  if (!v || v.IsNull()) return {};
  if (!v.IsString()) throw Error(source + ": \"" + key + "\" must be a string");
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
    if (!doc.Root().IsObject()) throw Error(path + ": expected a JSON object");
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
  if (!fs::is_directory(game)) throw Error("the game folder " + o.game + " does not exist");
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
  if (ec) throw Error("can't create the persistent folder " + persistent + ": " + ec.message());
  Application::SetPersistentDataPath(persistent);

  BuiltinResources::SetFolder(game_dir + "/Resources");
  DevelopmentAssets::Reset();
  if (!o.content.empty()) DevelopmentAssets::SetContentFolder(o.content);
  else if (fs::is_directory(game_dir + "/Content", ec)) DevelopmentAssets::SetContentFolder(game_dir + "/Content");
  if (Application::IsMobilePlatform()) {
    const std::string package = o.package.empty() ? game_dir + "/package.apk" : fs::absolute(o.package).generic_string();
    auto file = PackageFile::OpenZip(package);
    if (!file) throw Error("can't open the package " + package + ": " + file.error());
    PackageFile::SetInstalled(std::move(*file));
    Application::SetStreamingAssetsPath("jar:file://" + package + "!/assets");
  } else {
    const std::string streaming = game_dir + "/StreamingAssets";
    PackageFile::SetInstalled(PackageFile::OpenFolder(streaming));
    Application::SetStreamingAssetsPath(streaming);
  }
}

std::shared_ptr<Scene> LoadBootScene(const std::string& game) {
  const std::string path = game + "/Scenes/boot.json";
  // The scene file is optional; without it the built-in scene is used, and the second argument
  // there takes the place of a file name.
  if (ClientUtil::CheckFileExist(path)) return Scene::FromFile(path);
  return Scene::FromJson(DefaultBootSceneJson(), "the default boot scene");
}

// Set by SIGINT and SIGTERM: the run ends after the frame, and the services
// still go down in their order.
volatile std::sig_atomic_t g_stop_requested = 0;  // the signal's number
void OnStopSignal(int signal) { g_stop_requested = signal; }

// Ends the run once the start-up has failed (so that the exit status tells)
// or a stop signal arrived.
class StartupWatch : public Component {
 protected:
  void Update() override {
    if (StartupStatus::Failure() || ScreensFailure() || g_stop_requested ||
        !HotUpdateProxyDebug::AutoSelectFailure.empty())
      Application::Quit();
  }
};

// The pictures asked for and what became of each; it outlives the engine, so
// that the run's exit status can tell.
struct SnapshotOutcomes {
  struct Shot {
    int64_t frame;
    std::string file;
    bool written = false;
    std::string failure;  // why writing failed
  };
  std::vector<Shot> shots;
  int64_t last_frame = 0;

  // One line per picture that was not written; false when there was one.
  bool Report() const {
    bool all = true;
    for (const Shot& s : shots) {
      if (s.written) continue;
      all = false;
      const std::string why =
          !s.failure.empty() ? s.failure : "the run ended at frame " + std::to_string(last_frame);
      std::fprintf(stderr, "corvid run: snapshot of frame %lld was not written to %s: %s\n",
                   static_cast<long long>(s.frame), s.file.c_str(), why.c_str());
    }
    return all;
  }
};

// Writes the UI's pictures at the end of the frames asked for.
class SnapshotTaker : public Component {
 public:
  SnapshotOutcomes* outcomes = nullptr;

 protected:
  void LateUpdate() override {
    outcomes->last_frame = Time::FrameCount();
    for (auto& shot : outcomes->shots) {
      if (shot.frame != Time::FrameCount()) continue;
      try {
        UISnapshot::WriteFile(shot.file);
        shot.written = true;
        Log::Info("snapshot of frame " + std::to_string(shot.frame) + " written to " + shot.file);
      } catch (const std::exception& e) {
        shot.failure = e.what();
        Log::Error("snapshot of frame " + std::to_string(shot.frame) + " failed: " + e.what());
      }
    }
  }
};

// One line per gesture event: the frame, the name and the argument's fields,
// so that a recorded run and its replay can be compared line by line.
void RecordTouchEvent(std::FILE* out, std::string_view name, const EasyTouchEventArgs& a) {
  // Null when the gesture picked nothing or the object is gone; the line then ends in "picked=-",
  // so the number of fields stays the same.
  const SceneObject* picked = a.PickedObj.Get();
  // A string_view need not end in a zero byte, hence the name is printed with its length through
  // %.*s.
  std::fprintf(out,
               "%lld %.*s finger=%d pos=%.1f,%.1f delta=%.1f,%.1f init=%.1f,%.1f time=%.3f taps=%d "
               "pinch=%.2f angle=%.2f offset=%.1f,%.1f picked=%s\n",
               static_cast<long long>(Time::FrameCount()), static_cast<int>(name.size()), name.data(),
               a.FingerId, a.Position.x, a.Position.y, a.DeltaPosition.x, a.DeltaPosition.y,
               a.InitPosition.x, a.InitPosition.y, a.ActionTime, a.TapCount, a.DeltaPinch, a.DeltaAngle,
               a.Offset.x, a.Offset.y, picked ? picked->Name().c_str() : "-");
}

// Why a run that ended inside the update (status 3) ended there, or none:
// the update was still running when the frames ran out.
std::optional<std::string> EndedInsideUpdate() {
  if (!HotUpdateProxyDebug::AutoSelectFailure.empty()) return HotUpdateProxyDebug::AutoSelectFailure;
  // A game closed from one of the update's boxes ran as asked.
  if (g_stop_requested || Application::QuitRequested() || Launcher::Instance == nullptr ||
      !Launcher::Instance->UpdateRunning())
    return std::nullopt;
  if (auto box = BoxShowing()) return "the update ended in an error box: " + *box;
  return "the frames ran out during the update, at \"" + LastLoadingLine() + "\"";
}

// The launcher's development switch, as a control of the boot scene would
// press it; the boot scene must hold the selector.
void StartPatchSelector(const std::string& server, const std::string& label) {
  if (Launcher::Instance == nullptr || HotUpdateProxyDebug::Current() == nullptr)
    throw Error("--patch-server: the boot scene has no Launcher with a HotUpdateProxyDebug");
  HotUpdateProxyDebug::m_debug_patch_dir = server;
  HotUpdateProxyDebug::AutoSelectLabel = label;
  Launcher::Instance->EnableDebugUpdate(true);
}

// The touch script to replay, read before anything starts: a line that
// does not parse is a mistake of the command line.
std::optional<TouchScript> ReadTouches(const RunOptions& options) {
  if (options.touches.empty()) return std::nullopt;
  try {
    return TouchScript::FromFile(options.touches);
  } catch (const TouchScriptError& e) {
    throw UsageError(e.what());
  }
}

using OwnedFile = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Where the gesture events go (--record-touches), opened before the run so
// that a bad path fails at once; none when not asked for.
OwnedFile OpenTouchRecord(const RunOptions& options) {
  OwnedFile record(nullptr, &std::fclose);
  if (options.record_touches.empty()) return record;
  record.reset(std::fopen(options.record_touches.c_str(), "w"));
  if (!record) throw Error(options.record_touches + ": " + std::strerror(errno));
  return record;
}

// The application, input, modules and SDK as the options say, before the
// engine and the boot scene.
void SetUpServices(const RunOptions& options, bool fingers, std::FILE* record) {
  SetUpApplication(options);
  Input::Reset();
  Screen::SetSize(options.screen_width, options.screen_height);
  if (fingers) Input::SetTouchSupported(true);
  InstallModules();
  ConfigureSdk(options.sdk, options.sdk_answers);
  if (record)
    EasyTouch::SetRecorder([record](std::string_view name, const EasyTouchEventArgs& a) { RecordTouchEvent(record, name, a); });
  StartupStatus::Reset();
}

// The run's own object, kept across scenes: it ends the run on a failure or
// a signal, answers the screens, takes the pictures and replays the touches
// once the start-up is done.
void AddRunObject(const RunOptions& options, SnapshotOutcomes& snapshots, std::optional<TouchScript>& touches) {
  SceneObject* watch = SceneObject::Create("corvid run");
  watch->MarkPersistent();
  watch->AddComponent<StartupWatch>();
  ScreenOptions screens = options.screens;
  screens.read_keys = !options.console;  // the console reads standard input then
  SetUpScreens(screens, *watch);
  if (!snapshots.shots.empty()) watch->AddComponent<SnapshotTaker>()->outcomes = &snapshots;
  if (touches) {
    watch->AddComponent<TouchScriptPlayer>()->Play(std::move(*touches), [] {
      return Startup::Instance != nullptr && Startup::Instance->m_Inited;
    });
  }
}

// The development tools asked for, once the boot scene is loaded.
void StartDevelopmentTools(const RunOptions& options) {
  if (!options.patch_server.empty()) StartPatchSelector(options.patch_server, options.select_label);
  if (options.watch) {
    const std::string data = Application::DataPath();
    const Status started = ScriptReloader::Start({data + "/Engine/Lua/Base", data + "/Engine/Lua", data + "/Lua"});
    if (!started) throw Error("--watch: " + started.error());
  }
  if (options.console) {
    ScriptConsole::Options console;
    console.code_page = options.console_codepage;
    console.echo_log = false;  // the log already goes to this terminal
    console.exit_quits = options.console_exit_quits;
    ScriptConsole::Init(console);
  }
}

// The exit status once the engine is gone, each kind of failure with the
// line that names it.
int ExitStatus(const SnapshotOutcomes& snapshots, const std::optional<std::string>& inside_update) {
  if (const auto& failure = StartupStatus::Failure()) {
    std::fprintf(stderr, "corvid run: start-up failed: %s\n", failure->c_str());
    return 1;
  }
  if (const auto& failure = ScreensFailure()) {
    std::fprintf(stderr, "corvid run: %s\n", failure->c_str());
    return 1;
  }
  const bool all_written = snapshots.Report();
  if (g_stop_requested == SIGINT) return 128 + SIGINT;  // interrupted, as shells report it
  if (!all_written) return 1;
  if (inside_update) {
    std::fprintf(stderr, "corvid run: ended inside the update: %s\n", inside_update->c_str());
    return 3;
  }
  return Application::ExitCode();
}

int Run(const std::vector<std::string>& args) {
  const RunOptions options = ParseOptions(args);
  std::optional<TouchScript> touches = ReadTouches(options);
  const OwnedFile record = OpenTouchRecord(options);
  const int log_id = Log::SubscribeStderr(options.console);
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
  std::optional<std::string> inside_update;
  HotUpdateProxyDebug::AutoSelectFailure.clear();
  SnapshotOutcomes snapshots;
  for (const auto& [frame, file] : options.snapshots) snapshots.shots.push_back({frame, file, false, {}});
  try {
    SetUpServices(options, touches && touches->HasFingers(), record.get());
    EngineLoop engine;
    engine.SetSceneFolder(Application::DataPath() + "/Scenes");
    auto scene = LoadBootScene(Application::DataPath());
    AddRunObject(options, snapshots, touches);
    engine.LoadSceneNow(*scene);
    StartDevelopmentTools(options);
    EngineLoop::RunOptions run;
    run.frames = options.frames;
    run.fast = options.fast;
    run.fps = options.fps;
    engine.Run(run);
    ScriptReloader::Stop();
    inside_update = EndedInsideUpdate();
    if (options.console) ScriptConsole::Shutdown();
    engine.NotifyApplicationQuit();
  } catch (const std::exception& e) {
    StartupStatus::Fail(e.what());
  }
  EasyTouch::SetRecorder(nullptr);
  TearDownScreens();
  // The engine is gone here: every component has been destroyed in order.
  const int status = ExitStatus(snapshots, inside_update);
  Log::Unsubscribe(log_id);
  return status;
}

const CommandRegistration kRun("run", "run a game folder (corvid run --game DIR [options])", Run);

}  // namespace

}  // namespace corvid::app
