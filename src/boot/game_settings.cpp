/*
 * Turns the built-in settings text into a config record and derives the login type from it. Init
 * fetches the text and hands it to InitFromText, which parses, stores and logs. The single
 * instance lives in a resettable slot, so a reference taken from Instance() dangles after
 * ResetInstance.
 */
#include "boot/game_settings.h"

#include "boot/builtin_assets.h"
#include "boot/custom_log.h"
#include "boot/json.h"
#include "boot/startup_error.h"
#include "platform/core/process_state.h"

namespace corvid {

const std::string GameSettings::DOMESTIC_RUNTIME = "DOMESTIC_RUNTIME";
const std::string GameSettings::OVERSEA_RUNTIME = "OVERSEA_RUNTIME";
const std::string GameSettings::EDITOR_RUNTIME = "EDITOR_RUNTIME";

std::string LoginTypeName(LoginType type) {
  switch (type) {
    case LoginType::None: return "None";
    case LoginType::Domestic: return "Domestic";
    case LoginType::Oversea: return "Oversea";
  }
  // Reached for a number cast from the settings text that has no enumerator: 7 gives "7".
  return std::to_string(static_cast<int>(type));
}

// Absent or null members keep the record's defaults, so "{}" leaves hot update on and LoginType at
// 0.
void FromJson(JsonView v, GameSettingsConfig& c) {
  if (!v.IsObject()) json_detail::TypeError("an object", v);
  ReadMember(v, "EnableHotUpdate", c.EnableHotUpdate);
  ReadMember(v, "EnableSDKReport", c.EnableSDKReport);
  ReadMember(v, "DebugPack", c.DebugPack);
  ReadMember(v, "LoginType", c.LoginType);
}

namespace {
std::unique_ptr<GameSettings>& Slot() {
  static std::unique_ptr<GameSettings> instance;
  return instance;
}
}  // namespace

GameSettings& GameSettings::Instance() {
  auto& slot = Slot();
  if (!slot) slot = std::make_unique<GameSettings>();
  return *slot;
}

void GameSettings::ResetInstance() { Slot().reset(); }
CORVID_PROCESS_RESET(GameSettings, &GameSettings::ResetInstance);

void GameSettings::Init() {
  InitFromText(RequireBuiltinText("game_settings"), BuiltinSourceName("game_settings"));
}

void GameSettings::InitFromText(std::string_view strContent, std::string_view source) {
  CustomLog::LogTag(TagLog::SDKDebug, "GameSettings strContent = " + std::string(strContent));
  try {
    // The assignment happens only after parsing succeeds, so a failed reload keeps the earlier
    // config.
    config = std::make_shared<GameSettingsConfig>(Json::RestoreFrom<GameSettingsConfig>(strContent, source));
  } catch (const std::exception& e) {
    throw StartupError(e.what());
  }
  // The text has no say in this: each successful load replaces the EditorRuntime default.
  runtime_mode = RuntimeType::DomesticRuntime;
  login_type = static_cast<LoginType>(config->LoginType);
  CustomLog::LogTag(TagLog::SDKDebug, "GameSettings login_type = " + LoginTypeName(login_type));
}

}  // namespace corvid
