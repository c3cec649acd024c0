/*
 * Finds script text on disk for the one current loader, which SetInstance can swap. ReadFile,
 * FindFile and SearchedPlaces share LuaFileName and the same walk over the search paths, so a
 * change to the lookup order in one must be made in the others. A failed lookup gives none, not an
 * exception.
 */
#include "platform/lua/lua_file_util.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace corvid {

namespace {
// A static inside a function is built on first use, so callers need not care about the order of
// static initialisation.
std::unique_ptr<LuaFileUtil>& Current() {
  static std::unique_ptr<LuaFileUtil> current = std::make_unique<LuaFileUtil>();
  return current;
}
// The error_code overload does not throw; a missing or unreadable path counts as no file.
bool IsFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}
}  // namespace

LuaFileUtil& LuaFileUtil::Instance() { return *Current(); }

void LuaFileUtil::SetInstance(std::unique_ptr<LuaFileUtil> loader) {
  Current() = loader ? std::move(loader) : std::make_unique<LuaFileUtil>();
}

// Trailing separators go before the duplicate test, so "lua/" and "lua" are one entry; the size
// check keeps a lone "/".
void LuaFileUtil::AddSearchPath(std::string dir) {
  while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
  if (std::find(search_paths_.begin(), search_paths_.end(), dir) == search_paths_.end())
    search_paths_.push_back(std::move(dir));
}

bool LuaFileUtil::RemoveSearchPath(std::string_view dir) {
  auto it = std::find(search_paths_.begin(), search_paths_.end(), dir);
  if (it == search_paths_.end()) return false;
  search_paths_.erase(it);
  return true;
}

std::string LuaFileUtil::LuaFileName(std::string_view fileName) {
  std::string name(fileName);
  std::replace(name.begin(), name.end(), '\\', '/');
  // "ui.main" becomes "ui.main.lua"; "main.lua" stays as it is.
  if (name.size() < 4 || name.compare(name.size() - 4, 4, ".lua") != 0) name += ".lua";
  return name;
}

std::optional<std::string> LuaFileUtil::FindFile(std::string_view fileName) const {
  const std::string name = LuaFileName(fileName);
  if (!name.empty() && name[0] == '/') {
    if (IsFile(name)) return name;
    return std::nullopt;
  }
  for (const std::string& dir : search_paths_) {
    std::string path = dir + "/" + name;
    if (IsFile(path)) return path;
  }
  return std::nullopt;
}

std::optional<std::string> LuaFileUtil::ReadFile(std::string_view fileName) {
  const auto path = FindFile(fileName);
  if (!path) return std::nullopt;
  // Binary mode hands over the bytes unchanged, without line-end translation.
  std::ifstream in(*path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return std::move(text).str();
}

std::vector<std::string> LuaFileUtil::SearchedPlaces(std::string_view fileName) const {
  const std::string name = LuaFileName(fileName);
  std::vector<std::string> places;
  if (!name.empty() && name[0] == '/') {
    places.push_back(name);
    return places;
  }
  for (const std::string& dir : search_paths_) places.push_back(dir + "/" + name);
  return places;
}

}  // namespace corvid
