#pragma once
// GameSettings: the build-time switches of this client, read once from the
// built-in text asset "game_settings" by the launcher. Singleton created on
// first access; main thread only.
#include <memory>
#include <string>
#include <string_view>

namespace corvid {

enum class LoginMode { Debug = 0, SDK = 1 };
enum class RuntimeType { OverseaRuntime = 0, DomesticRuntime = 1, EditorRuntime = 2 };
// A number outside the named values is kept as it is.
enum class LoginType : int { None = 0, Domestic = 1, Oversea = 2 };

// The enumeration's name ("Domestic"), or the number for other values.
std::string LoginTypeName(LoginType type);

struct GameSettingsConfig {
  bool EnableHotUpdate = true;
  bool EnableSDKReport = true;
  bool DebugPack = false;
  int LoginType = 0;
};

class GameSettings {
 public:
  static GameSettings& Instance();

  // Reads "game_settings". A missing asset or malformed text throws
  // StartupError naming the asset (and, for JSON, the position).
  void Init();
  // Init from the asset's text.
  void InitFromText(std::string_view strContent, std::string_view source = "game_settings");

  LoginMode login_mode = LoginMode::SDK;
  RuntimeType runtime_mode = RuntimeType::EditorRuntime;
  LoginType login_type = LoginType::None;
  std::shared_ptr<GameSettingsConfig> config;  // none until Init

  static const std::string DOMESTIC_RUNTIME;
  static const std::string OVERSEA_RUNTIME;
  static const std::string EDITOR_RUNTIME;

  // Tests and a restarted launch: the next Instance() starts from the defaults.
  static void ResetInstance();
};

}  // namespace corvid
