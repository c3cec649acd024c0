/*
 * Resolves asset paths to loose files under one content folder and refuses paths that lead out of
 * it. SetContentFolder stores the root in canonical form, which Locate relies on when it compares
 * the root with a resolved file as text. The root is static state without a lock, and an empty
 * string means the source is off.
 */
#include "platform/io/development_assets.h"

#include <filesystem>
#include <stdexcept>

#include "platform/app/application.h"
#include "platform/core/log.h"
#include "platform/core/process_state.h"
#include "platform/data/error.h"
#include "platform/core/file_util.h"

namespace corvid {

namespace fs = std::filesystem;

namespace {
std::string& Folder() {
  static std::string folder;
  return folder;
}
}  // namespace

void DevelopmentAssets::SetContentFolder(const std::string& folder) {
  if (folder.empty()) {
    Folder().clear();
    return;
  }
  std::error_code ec;
  const fs::path canonical = fs::canonical(folder, ec);
  // Throwing before the assignment leaves the previously set folder in force.
  if (ec || !fs::is_directory(canonical, ec))
    throw Error("the content folder " + folder + " does not exist");
  Folder() = canonical.generic_string();
}

const std::string& DevelopmentAssets::ContentFolder() { return Folder(); }

bool DevelopmentAssets::Active() { return !Folder().empty() && !Application::IsMobilePlatform(); }

std::optional<std::string> DevelopmentAssets::Locate(std::string_view asset_path) {
  if (!Active()) return std::nullopt;
  const std::string& root = Folder();
  if (!IsContainedRelativePath(asset_path) || asset_path.find('\0') != std::string_view::npos) {
    Log::Error("content folder: the asset path \"" + std::string(asset_path) + "\" would leave " + root);
    return std::nullopt;
  }
  const std::string file = root + "/" + std::string(asset_path);
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  // A link inside the folder may point anywhere; only targets inside are served.
  const std::string resolved = fs::canonical(file, ec).generic_string();
  if (ec) return std::nullopt;
  // The character after the prefix must be a slash: with root "/game/content", the target
  // "/game/content2/a" matches all 13 characters but has '2' at index 13. The size test comes
  // first so that this index exists.
  if (resolved.size() <= root.size() || resolved.compare(0, root.size(), root) != 0 || resolved[root.size()] != '/') {
    Log::Error("content folder: " + std::string(asset_path) + " is a link to " + resolved + ", outside " + root);
    return std::nullopt;
  }
  return file;
}

void DevelopmentAssets::Reset() { Folder().clear(); }
CORVID_PROCESS_RESET(DevelopmentAssets, &DevelopmentAssets::Reset);

}  // namespace corvid
