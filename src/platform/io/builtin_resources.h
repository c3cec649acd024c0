#pragma once
// Built-in resources: the files under "<game>/Resources/", named without
// their ending. A name ("game_settings", "Lua/Bootstrap.lua") is found as the
// first of <name>.txt, <name>.json, <name>.bytes that exists. Built-in Lua
// scripts live under "Resources/Lua/". Any thread may read once the folder is set.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/io/text_asset.h"

namespace corvid {

class BuiltinResources {
 public:
  static void SetFolder(std::string folder);  // "<game>/Resources"
  // A copy: another thread may set the folder meanwhile.
  static std::string Folder();

  // The path of the file that holds `name`, or none.
  static std::optional<std::string> Locate(std::string_view name);
  // The asset, or null when no file holds `name` (or it cannot be read,
  // which is written to the log). Names that leave the folder ("..") are refused.
  static std::shared_ptr<TextAsset> LoadText(std::string_view name);
  static std::optional<std::string> ReadBytes(std::string_view name);
};

}  // namespace corvid
