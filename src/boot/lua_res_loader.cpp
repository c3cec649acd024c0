#include "boot/lua_res_loader.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "boot/custom_log.h"
#include "boot/lua_const.h"
#include "boot/lua_manager.h"
#include "boot/service_hooks.h"
#include "platform/app/application.h"
#include "platform/io/builtin_resources.h"
#include "platform/core/log.h"

namespace corvid {

namespace {

// The one module whose reads the hot-fix diagnostics follow.
constexpr std::string_view kTracedModule = "Manager/LoginD";

std::string WithLua(std::string_view fileName) {
  std::string name(fileName);
  // The length test comes first because size() - 4 would wrap around on a shorter name. "Main"
  // becomes "Main.lua", while "Main.lua" stays as it is.
  if (name.size() < 4 || name.compare(name.size() - 4, 4, ".lua") != 0) name += ".lua";
  return name;
}

std::string DownloadedPath(const std::string& name) {
  // A name that starts with "/" is taken as a full path and skips the download folder.
  return !name.empty() && name[0] == '/' ? name : LuaConst::luaResDir() + "/" + name;
}

std::string ResourceName(const std::string& name) {
  // Relies on WithLua having run, since it cuts four characters unchecked: "Game/Main.lua" gives
  // "Lua/Game/Main.txt".
  return "Lua/" + name.substr(0, name.size() - 4) + ".txt";
}

std::string BundlePath(const std::string& name) {
  // BunldleArch must be set before this runs, which LuaManager::Init does before it installs the
  // loader. With "Lua64", "Main.lua" gives "Base/Lua64/Main.lua.bytes".
  return "Base/" + LuaManager::BunldleArch + "/" + name + ".bytes";
}

}  // namespace

std::optional<std::string> LuaResLoader::ReadHotfixFile(const std::string& fileName) {
  const auto& hook = Services().lua_hotfix_file;
  if (!hook) return std::nullopt;
  // The lines name the script as it was looked up, with its ".lua".
  const std::string name = WithLua(fileName);
  auto bytes = hook(name);
  if (bytes) {
    Log::Info("从免补丁读到Lua：" + name);
    CustomLog::LogTag(TagLog::Hotfix, "Read From ReadHotfixFile fileName = " + name);
  }
  return bytes;
}

std::optional<std::string> LuaResLoader::ReadDownloadedFile(const std::string& fileName) {
  const std::string path = DownloadedPath(WithLua(fileName));
  std::error_code ec;
  // The error_code overload turns a failed lookup into a plain miss instead of an exception, and a
  // directory of that name is a miss too.
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  // An empty file gives an empty string, not nullopt, so it still counts as found and ends the
  // search.
  return std::move(text).str();
}

std::optional<std::string> LuaResLoader::ReadResourceFile(const std::string& fileName) {
  auto asset = BuiltinResources::LoadText(ResourceName(WithLua(fileName)));
  if (!asset) return std::nullopt;
  return asset->Bytes();  // the asset goes with the last reference, here
}

std::optional<std::string> LuaResLoader::ReadBundleFile(const std::string& fileName) {
  const auto& hook = Services().lua_bundle_read;
  if (!hook) return std::nullopt;
  auto bytes = hook(BundlePath(WithLua(fileName)));
  if (bytes && fileName == kTracedModule)
    CustomLog::LogTag(TagLog::Hotfix, "Read From Asset fileName = " + fileName);
  return bytes;
}

std::optional<std::string> LuaResLoader::ReadFile(std::string_view fileNameView) {
  const std::string fileName(fileNameView);
  const bool mobile = Application::IsMobilePlatform();
  const bool traced = mobile && fileName == kTracedModule;
  if (traced) CustomLog::LogTag(TagLog::Hotfix, "Try ReadHotfixFile fileName = " + fileName);
  if (auto bytes = ReadHotfixFile(fileName)) return bytes;
  if (traced) CustomLog::LogTag(TagLog::Hotfix, "ReadHotfixFile == null fileName = " + fileName);
  if (auto bytes = ReadDownloadedFile(fileName)) return bytes;
  if (auto bytes = ReadResourceFile(fileName)) return bytes;
  // The qualified name calls the base class search directly; a plain ReadFile call would come back
  // to this override and recurse.
  if (auto bytes = LuaFileUtil::ReadFile(fileName)) return bytes;
  if (!mobile) return std::nullopt;  // desktop builds never read the script bundle
  return ReadBundleFile(fileName);
}

// Keep the order and conditions here in step with ReadFile, or the list will no longer match the
// real search.
std::vector<std::string> LuaResLoader::SearchedPlaces(std::string_view fileNameView) const {
  const std::string name = WithLua(fileNameView);
  std::vector<std::string> places;
  if (Services().lua_hotfix_file) places.push_back("hot-fixed scripts: " + name);
  places.push_back(DownloadedPath(name));
  places.push_back(BuiltinResources::Folder() + "/" + ResourceName(name) + "{.txt,.json,.bytes}");
  for (std::string& p : LuaFileUtil::SearchedPlaces(name)) places.push_back(std::move(p));
  if (Application::IsMobilePlatform()) places.push_back("script bundle: " + BundlePath(name));
  return places;
}

}  // namespace corvid
