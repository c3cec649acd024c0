#pragma once
// What the game knows of the application it runs in. The host sets every
// value from its command line before the first frame; tests set them too
// (Application::Reset puts the defaults back). Main thread, except the plain
// reads of folders and platform, which may be read from any thread once set.
#include <string>
#include <string_view>
#include <vector>

namespace corvid {

enum class RuntimePlatform { Editor, LinuxPlayer, WindowsPlayer, OSXPlayer, Android, IPhonePlayer };

enum class NetworkReachability {
  NotReachable,
  ReachableViaCarrierDataNetwork,
  ReachableViaLocalAreaNetwork,  // Wi-Fi or cable
};

// "editor", "linux", "windows", "osx", "android", "ios"; false for another text.
bool ParseRuntimePlatform(std::string_view text, RuntimePlatform* out);
const char* RuntimePlatformName(RuntimePlatform platform);

class Application {
 public:
  static RuntimePlatform Platform();
  static void SetPlatform(RuntimePlatform platform);
  static bool IsMobilePlatform();  // Android or iOS
  static bool IsEditor();

  // Android system properties ("os.arch"); "" when not set.
  static std::string AndroidProperty(std::string_view key);
  static void SetAndroidProperty(std::string key, std::string value);

  // The game folder, the writable persistent data folder and the
  // streaming-assets folder (on Android and iOS a path inside the package;
  // read it through PackageFile::Installed()).
  static const std::string& DataPath();
  static const std::string& PersistentDataPath();
  static const std::string& StreamingAssetsPath();
  static void SetDataPath(std::string path);
  static void SetPersistentDataPath(std::string path);
  static void SetStreamingAssetsPath(std::string path);

  static const std::string& ProductName();
  static const std::string& Identifier();
  static const std::string& Version();
  static void SetProductName(std::string name);
  static void SetIdentifier(std::string id);
  static void SetVersion(std::string version);

  static NetworkReachability InternetReachability();
  static void SetInternetReachability(NetworkReachability reachability);

  // Asks the host loop to end after the current frame; `exit_code` is the
  // status the host ends with (when nothing failed). The first code asked for stays.
  static void Quit(int exit_code = 0);
  static bool QuitRequested();
  static int ExitCode();

  // Nothing is opened; the address is recorded for whoever asks.
  static void OpenURL(std::string url);
  static std::vector<std::string> OpenedUrls();

  // Loads "<scene folder>/<name>.json" at the end of the frame (see EngineLoop).
  // A missing or malformed scene is written to the log; the old scene stays.
  static void LoadScene(std::string_view name);

  static void Reset();
};

}  // namespace corvid
