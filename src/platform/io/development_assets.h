#pragma once
// The development asset source that a game engine's editor has: on desktop
// platforms an asset that no manifest lists is read straight from the game's
// content folder, under the same "Assets/Media/..." path that the bundle
// builder packs it from. Devices (Android, iOS) never read it: there every
// asset comes from a bundle. The resource manager asks Locate() and loads
// what it finds as a bundle of one loose file (AssetBundle::LoadLooseFile),
// so the same requests, reference counts and unloading apply.
// Main thread only.
#include <optional>
#include <string>
#include <string_view>

namespace corvid {

class DevelopmentAssets {
 public:
  // `folder` holds "Assets/Media/..."; "" switches the source off. Throws
  // std::runtime_error when the folder does not exist.
  static void SetContentFolder(const std::string& folder);
  // The canonical folder, or "".
  static const std::string& ContentFolder();
  // A folder is set and the platform is not a device.
  static bool Active();
  // The file that holds `asset_path` (a full "Assets/Media/..." path), or none:
  // when the source is not active, no regular file is there, or the path
  // would leave the folder (".." parts, a backslash, an absolute path, or a
  // symbolic link whose target lies outside); a path refused for leaving the
  // folder is written to the error log.
  static std::optional<std::string> Locate(std::string_view asset_path);
  static void Reset();
};

}  // namespace corvid
