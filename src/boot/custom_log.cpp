/*
 * Filters log lines by tag: the names switched on in a JSON text asset are kept in one static
 * list, and a line goes to the log only when its tag's name is in it. Init must run first, as the
 * list starts empty and lines logged before then are dropped silently.
 */
#include "boot/custom_log.h"

#include <algorithm>

#include "boot/builtin_assets.h"
#include "boot/json.h"
#include "boot/startup_error.h"
#include "platform/core/log.h"
#include "boot/common_lst.h"
#include "platform/core/process_state.h"

namespace corvid {

const std::map<TagLog, std::string>& CustomLog::LogTagsDic() {
  static const std::map<TagLog, std::string> tags = {
      {TagLog::Hotfix, "Hotfix"}, {TagLog::ModulesMgr, "ModulesMgr"}, {TagLog::I18nD, "I18nD"},
      {TagLog::ModuleD, "ModuleD"}, {TagLog::SDKDebug, "SDKDebug"}};
  return tags;
}

std::vector<std::string>& CustomLog::lstEnableTag() {
  static std::vector<std::string> enabled;
  return enabled;
}
CORVID_PROCESS_RESET(CustomLogTags, [] { CustomLog::lstEnableTag().clear(); });

void CustomLog::Init() {
  InitFromText(RequireBuiltinText("log_config"), BuiltinSourceName("log_config"));
}

void CustomLog::InitFromText(std::string_view text, std::string_view source) {
  // Parsed into a local record first, so a malformed text throws before the current list is
  // touched.
  AssistTools::commonLst config;
  try {
    config = Json::RestoreFrom<AssistTools::commonLst>(text, source);
  } catch (const std::exception& e) {
    throw StartupError(e.what());
  }
  auto& enabled = lstEnableTag();
  enabled.clear();
  for (auto& name : config.content) enabled.push_back(std::move(name));
}

// Matches by exact, case-sensitive name. A configured name that belongs to no tag stays in the
// list without effect.
bool CustomLog::IsEnabled(TagLog tagLog) {
  const auto& tags = LogTagsDic();
  const auto it = tags.find(tagLog);
  if (it == tags.end()) return false;
  const auto& enabled = lstEnableTag();
  return std::find(enabled.begin(), enabled.end(), it->second) != enabled.end();
}

void CustomLog::LogTag(TagLog tagLog, std::string_view content) {
  if (!IsEnabled(tagLog)) return;
  std::string line = LogTagsDic().at(tagLog);
  line += ' ';
  line += content;
  Log::Info(line);
}

}  // namespace corvid
