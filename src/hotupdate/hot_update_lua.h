#pragma once
// HotUpdate::HotUpdateLua: single Lua scripts replaced without a patch. The
// startup configuration's `hotfix_scripts` lists, per game version, script
// names with their addresses and MD5 digests. A run keeps the stored copy of
// every script whose address and digest are unchanged, downloads the others
// (3 attempts of 5 s, the digest compared without regard to case), and the
// result replaces both the in-memory map that the script loader prefers over
// every other source and the three stored maps. Scripts no longer listed, or
// whose download failed, are gone from both.
//
// Static; main thread. The stored maps are JSON objects in the stored
// preferences, script contents as Base64.
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/core/routine.h"

namespace corvid {
class Component;
}

namespace corvid::HotUpdate {

class HotUpdateLua {
 public:
  using Map = std::map<std::string, std::string>;

  // Script file name ("Manager/LoginD.lua") to its text; none until a run in
  // this process.
  static std::optional<Map> HotfixLuaFileDic;

  static constexpr const char* HOTFIX_LUA_URL = "hotfix_lua_url";
  static constexpr const char* HOTFIX_LUA_CONTENT = "hotfix_lua_content";
  static constexpr const char* HOTFIX_LUA_MD5 = "hotfix_lua_md5";
  static constexpr int TRY_TIME = 3;
  static constexpr int TIME_OUT = 5;

  // Starts DoUpdate on `root`; when it ends, the tip "免补丁更新完成" at 0.95
  // and callback(isSuccess). A run that cannot start calls callback(false).
  static void Init(Component* root, std::function<void(bool)> callback);
  // The hotfix run; callback(true) on every path.
  static Routine DoUpdate(std::function<void(bool)> callback);

  // The stored maps; empty when absent, empty or not a JSON object of strings.
  static Map GetLocalSaveHotfixUrlDic();
  static Map GetLocalSaveHotfixContentDic();  // decoded from Base64
  static Map GetLocalSaveHotfixContentMd5();
  static void SetLocalSaveHotfixUrlDic(const Map& map);
  static void SetLocalSaveHotfixContentDic(const Map& map);  // encoded as Base64
  static void SetLocalSaveHotfixMd5Dic(const Map& map);

  static void ShowLoadingTip(const std::string& desc1, const std::string& desc2 = "");
  static void ShowLoadingProgress(float value);

  // The script loader's slot: the hot-fixed text of `fileName`, or none.
  static std::optional<std::string> Find(const std::string& fileName);
  // Back to "no run in this process" (tests).
  static void Reset();
};

// RFC 4648 Base64 with padding; Decode gives none for anything else.
std::string Base64Encode(std::string_view bytes);
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace corvid::HotUpdate
