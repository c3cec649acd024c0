/*
 * Finds resource files by a name without its ending and returns the path, the bytes or a text
 * asset. LoadText goes through ReadBytes and that through Locate, so one name check and one search
 * order serve all three. The folder is process-wide state behind a mutex, which is held only to
 * copy or replace the string, not during file access.
 */
#include "platform/io/builtin_resources.h"

#include <filesystem>
#include <mutex>

#include "platform/core/file_util.h"
#include "platform/core/log.h"

namespace corvid {

namespace {
std::mutex folder_mutex;
std::string& FolderRef() {
  static std::string folder;
  return folder;
}

}  // namespace

void BuiltinResources::SetFolder(std::string folder) {
  std::lock_guard<std::mutex> lock(folder_mutex);
  FolderRef() = std::move(folder);
}

std::string BuiltinResources::Folder() {
  std::lock_guard<std::mutex> lock(folder_mutex);
  return FolderRef();
}

std::optional<std::string> BuiltinResources::Locate(std::string_view name) {
  if (!IsContainedRelativePath(name)) return std::nullopt;
  const std::string base = Folder() + "/" + std::string(name);
  for (const char* ending : {".txt", ".json", ".bytes"}) {
    std::error_code ec;
    const std::string path = base + ending;
    if (std::filesystem::is_regular_file(path, ec)) return path;
  }
  return std::nullopt;
}

std::optional<std::string> BuiltinResources::ReadBytes(std::string_view name) {
  auto path = Locate(name);
  if (!path) return std::nullopt;
  auto bytes = ReadWholeFile(*path);
  if (!bytes) Log::Error("Built-in resource " + *path + " cannot be read: " + bytes.error());
  return bytes;
}

std::shared_ptr<TextAsset> BuiltinResources::LoadText(std::string_view name) {
  auto bytes = ReadBytes(name);
  if (!bytes) return nullptr;
  const size_t slash = name.rfind('/');
  // The asset carries only the last part of the name: "Lua/Bootstrap.lua" becomes "Bootstrap.lua",
  // and a name without a slash is kept whole.
  std::string short_name(slash == std::string_view::npos ? name : name.substr(slash + 1));
  return std::make_shared<TextAsset>(std::move(short_name), std::move(*bytes));
}

}  // namespace corvid
