/*
 * Keeps what the game knows of its host in one process-wide state object, read and written through
 * static getters and setters. Quitting and scene changes are passed to the engine loop: the quit
 * flag lives there, while the exit status is kept here as an atomic. The list of opened addresses
 * is guarded by a mutex that the reset takes as well. The other accessors take no lock, so a value
 * has to be set before another thread reads it.
 */
#include "platform/app/application.h"

#include <atomic>
#include <map>
#include <mutex>

#include "platform/core/engine_loop.h"
#include "platform/core/log.h"
#include "platform/core/process_state.h"
#include "platform/core/scene.h"

namespace corvid {

namespace {
struct AppState {
  RuntimePlatform platform = RuntimePlatform::LinuxPlayer;
  // The transparent comparator lets AndroidProperty search with a string_view without building a
  // std::string.
  std::map<std::string, std::string, std::less<>> android;
  std::string data, persistent, streaming;
  std::string product = "Corvid", identifier = "com.corvid.game", version = "1.0.0";
  NetworkReachability reachability = NetworkReachability::ReachableViaLocalAreaNetwork;
  std::vector<std::string> urls;
};
// Built on the first call, so the state exists even when a static initialiser elsewhere asks for
// it.
AppState& S() {
  static AppState state;
  return state;
}
// Guards AppState::urls, the one field that is locked for both writing and reading.
std::mutex url_mutex;
// The status of the first Quit, for the host.
std::atomic<int> exit_status{0};

constexpr std::pair<const char*, RuntimePlatform> kPlatforms[] = {
    {"editor", RuntimePlatform::Editor},   {"linux", RuntimePlatform::LinuxPlayer},
    {"windows", RuntimePlatform::WindowsPlayer}, {"osx", RuntimePlatform::OSXPlayer},
    {"android", RuntimePlatform::Android}, {"ios", RuntimePlatform::IPhonePlayer},
};
}  // namespace

// The match is exact and case-sensitive: "Linux" returns false, and *out then keeps the value it
// had.
bool ParseRuntimePlatform(std::string_view text, RuntimePlatform* out) {
  for (const auto& [name, p] : kPlatforms) {
    if (text == name) {
      *out = p;
      return true;
    }
  }
  return false;
}

const char* RuntimePlatformName(RuntimePlatform platform) {
  for (const auto& [name, p] : kPlatforms) {
    if (p == platform) return name;
  }
  // Reached only by a value outside the enumeration, since the table has a row for each
  // enumerator. The name returned belongs to the platform AppState starts with.
  return "linux";
}

RuntimePlatform Application::Platform() { return S().platform; }
void Application::SetPlatform(RuntimePlatform platform) { S().platform = platform; }
bool Application::IsMobilePlatform() {
  return S().platform == RuntimePlatform::Android || S().platform == RuntimePlatform::IPhonePlayer;
}
bool Application::IsEditor() { return S().platform == RuntimePlatform::Editor; }

std::string Application::AndroidProperty(std::string_view key) {
  auto it = S().android.find(key);
  return it == S().android.end() ? std::string() : it->second;
}
void Application::SetAndroidProperty(std::string key, std::string value) {
  S().android[std::move(key)] = std::move(value);
}

// The string getters return references into the shared state, not copies. A later setter or Reset
// changes the text a caller still refers to, so copy it if the old value must survive.
const std::string& Application::DataPath() { return S().data; }
const std::string& Application::PersistentDataPath() { return S().persistent; }
const std::string& Application::StreamingAssetsPath() { return S().streaming; }
void Application::SetDataPath(std::string path) { S().data = std::move(path); }
void Application::SetPersistentDataPath(std::string path) { S().persistent = std::move(path); }
void Application::SetStreamingAssetsPath(std::string path) { S().streaming = std::move(path); }

const std::string& Application::ProductName() { return S().product; }
const std::string& Application::Identifier() { return S().identifier; }
const std::string& Application::Version() { return S().version; }
void Application::SetProductName(std::string name) { S().product = std::move(name); }
void Application::SetIdentifier(std::string id) { S().identifier = std::move(id); }
void Application::SetVersion(std::string version) { S().version = std::move(version); }

NetworkReachability Application::InternetReachability() { return S().reachability; }
void Application::SetInternetReachability(NetworkReachability r) { S().reachability = r; }

void Application::Quit(int exit_code) {
  // Tested before the flag is raised below: the flag is what tells a first request from a later
  // one. Quit(3) followed by Quit(0) leaves ExitCode() at 3; with the two lines swapped, no code
  // would be stored.
  if (!EngineLoop::QuitRequested()) exit_status.store(exit_code);
  EngineLoop::SetQuitRequested(true);
}
bool Application::QuitRequested() { return EngineLoop::QuitRequested(); }
int Application::ExitCode() { return exit_status.load(); }

void Application::OpenURL(std::string url) {
  std::lock_guard<std::mutex> lock(url_mutex);
  S().urls.push_back(std::move(url));
}

std::vector<std::string> Application::OpenedUrls() {
  std::lock_guard<std::mutex> lock(url_mutex);
  // The copy is made while the lock is held, so the caller can walk its own list while OpenURL
  // goes on adding.
  return S().urls;
}

void Application::LoadScene(std::string_view name) {
  EngineLoop* engine = EngineLoop::Current();
  if (engine == nullptr) {
    Log::Error("LoadScene \"" + std::string(name) + "\" with no engine running");
    return;
  }
  // Refuses ".." anywhere in the name, so "a..b" is turned away as well as "../a".
  if (name.find("..") != std::string_view::npos) {
    Log::Error("LoadScene: scene name \"" + std::string(name) + "\" leaves the scene folder");
    return;
  }
  // With the scene folder "scenes", the name "level1" becomes "scenes/level1.json"; callers pass
  // the name without its ending.
  const std::string path = engine->SceneFolder() + "/" + std::string(name) + ".json";
  try {
    // The file is read before the engine is called. When FromFile throws, engine->LoadScene is not
    // reached and the failure ends as a log line instead of leaving this method.
    engine->LoadScene(Scene::FromFile(path));
  } catch (const std::exception& e) {
    Log::Error(e.what());
  }
}

void Application::Reset() {
  std::lock_guard<std::mutex> lock(url_mutex);
  // Assigns over the existing object, so references from the getters stay valid but now show the
  // defaults. The lock is needed because this also empties urls.
  S() = AppState{};
  EngineLoop::SetQuitRequested(false);
  exit_status.store(0);
}
CORVID_PROCESS_RESET(Application, &Application::Reset);

}  // namespace corvid
