#pragma once
// The tagged log: a line is written only when its tag is switched on in the
// built-in text asset "log_config" ({"content": ["Hotfix", ...]}). Static;
// main thread only (the enabled list is not guarded).
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace corvid {

enum class TagLog { Hotfix = 1, ModulesMgr = 2, I18nD = 3, ModuleD = 4, SDKDebug = 5 };

class CustomLog {
 public:
  // Tag value to the name printed and matched ("Hotfix", "ModulesMgr", ...).
  static const std::map<TagLog, std::string>& LogTagsDic();
  // The enabled tag names, empty until Init.
  static std::vector<std::string>& lstEnableTag();

  // Loads and parses "log_config" and replaces the enabled list. A missing or
  // malformed asset throws StartupError naming the asset (and the position).
  static void Init();
  // Replaces the enabled list from the text of a "log_config" asset.
  static void InitFromText(std::string_view text, std::string_view source = "log_config");

  // Writes "{tag name} {content}" as an information line when the tag is on.
  static void LogTag(TagLog tagLog, std::string_view content);
  static bool IsEnabled(TagLog tagLog);
};

}  // namespace corvid
