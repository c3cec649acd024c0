#pragma once
// LuaResLoader: the one place that decides where the text of a script comes
// from. It replaces the binding runtime's file loader when installed
// (LuaManager.Init does), so every `require`, `dofile` and the boot script
// read through ReadFile. Sources, the first that yields bytes wins:
//   1. hot-fixed scripts (HotUpdateLua.HotfixLuaFileDic, through a service slot)
//   2. downloaded scripts under LuaConst.luaResDir
//   3. built-in resources "Lua/<name>.txt"
//   4. the development search paths (LuaConst.coreDir and coreDir/Base)
//   5. Android and iOS only: the script bundle "Base/<BunldleArch>/<name>.lua.bytes"
// Main thread only.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/lua/lua_file_util.h"

namespace corvid {

class LuaResLoader : public LuaFileUtil {
 public:
  LuaResLoader() { beZip = false; }

  std::optional<std::string> ReadFile(std::string_view fileName) override;
  std::vector<std::string> SearchedPlaces(std::string_view fileName) const override;

  // The single sources, for callers that want one of them.
  static std::optional<std::string> ReadHotfixFile(const std::string& fileName);
  static std::optional<std::string> ReadDownloadedFile(const std::string& fileName);
  static std::optional<std::string> ReadResourceFile(const std::string& fileName);
  static std::optional<std::string> ReadBundleFile(const std::string& fileName);
};

}  // namespace corvid
