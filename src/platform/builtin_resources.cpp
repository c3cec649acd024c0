/*
 * Finds and reads files under one configured folder by a name without its ending. Locate checks
 * the name and tries the known endings; ReadBytes reads the file it finds, and LoadText wraps
 * those bytes in a named asset. A name with no file gives an empty result silently, while a file
 * that is found but cannot be opened is also logged.
 */
#include "platform/builtin_resources.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/log.h"

namespace corvid {

namespace {
std::mutex folder_mutex;
std::string& FolderRef() {
  static std::string folder;
  return folder;
}

// Names are relative, "/"-separated, and stay inside the folder.
bool SafeName(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos) return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    // Only a whole segment is refused: "a/../b" fails, while "a..b/c" passes.
    if (name.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}
}  // namespace

void BuiltinResources::SetFolder(std::string folder) {
  std::lock_guard<std::mutex> lock(folder_mutex);
  FolderRef() = std::move(folder);
}

const std::string& BuiltinResources::Folder() {
  std::lock_guard<std::mutex> lock(folder_mutex);
  return FolderRef();
}

std::optional<std::string> BuiltinResources::Locate(std::string_view name) {
  if (!SafeName(name)) return std::nullopt;
  const std::string base = Folder() + "/" + std::string(name);
  // The order decides when several files share a name: "x.txt" wins over "x.json", and that over
  // "x.bytes".
  for (const char* ending : {".txt", ".json", ".bytes"}) {
    // With an error code, a file system error counts as no file instead of throwing.
    std::error_code ec;
    const std::string path = base + ending;
    if (std::filesystem::is_regular_file(path, ec)) return path;
  }
  return std::nullopt;
}

std::optional<std::string> BuiltinResources::ReadBytes(std::string_view name) {
  auto path = Locate(name);
  if (!path) return std::nullopt;
  std::ifstream in(*path, std::ios::binary);
  std::ostringstream out;
  if (in) out << in.rdbuf();
  // Tests `in`, not `out`: inserting an empty file sets the fail bit on `out`, yet it is a valid
  // resource and comes back as an empty string.
  if (!in || in.bad()) {
    Log::Error("Built-in resource " + *path + " cannot be read");
    return std::nullopt;
  }
  return std::move(out).str();
}

std::shared_ptr<TextAsset> BuiltinResources::LoadText(std::string_view name) {
  auto bytes = ReadBytes(name);
  if (!bytes) return nullptr;
  const size_t slash = name.rfind('/');
  std::string short_name(slash == std::string_view::npos ? name : name.substr(slash + 1));
  return std::make_shared<TextAsset>(std::move(short_name), std::move(*bytes));
}

}  // namespace corvid
