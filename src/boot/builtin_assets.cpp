/*
 * Loads startup text from two places, the built-in resources and the streaming assets, the latter
 * from an installed package or else from a folder. The Load and Read functions return nothing on
 * failure, while the Require functions call them and throw a StartupError that tells a missing
 * file from an unreadable one.
 */
#include "boot/builtin_assets.h"

#include "boot/client_util.h"
#include "boot/path_util.h"
#include "boot/startup_error.h"
#include "platform/app/application.h"
#include "platform/io/builtin_resources.h"
#include "platform/io/package_file.h"

namespace corvid {

namespace {

// Settings files saved by Windows editors often start with a byte-order mark;
// as text they read without it.
void DropByteOrderMark(std::string& text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
}

}  // namespace

std::optional<std::string> LoadBuiltinText(const std::string& name) {
  auto asset = BuiltinResources::LoadText(name);
  if (!asset) return std::nullopt;
  // The text is copied out, so the result does not depend on the asset staying loaded.
  return std::string(asset->Text());
}

std::string BuiltinSourceName(const std::string& name) {
  const auto path = BuiltinResources::Locate(name);
  return path ? *path : name;
}

std::string RequireBuiltinText(const std::string& name) {
  auto text = LoadBuiltinText(name);
  // *text is an lvalue, so without the move the string would be copied.
  if (text) return std::move(*text);
  // Loading has already failed; if the name can still be located, the asset exists but could not
  // be read.
  if (const auto path = BuiltinResources::Locate(name)) {
    throw StartupError("the built-in text asset \"" + name + "\" (" + *path + ") cannot be read");
  }
  throw StartupError("the built-in text asset \"" + name + "\" is missing (Resources/" + name + ".txt, .json or .bytes)");
}

std::optional<std::string> ReadStreamingAsset(const std::string& relative) {
  std::optional<std::string> text;
  // An installed package is the sole source: a file it lacks is not looked for in the folder.
  if (auto package = PackageFile::Installed()) {
    text = package->ReadStreaming(relative);
  } else {
    const std::string path = PathUtil::Combine(Application::StreamingAssetsPath(), relative);
    if (ClientUtil::CheckFileExist(path)) text = ClientUtil::ReadFile(path);
  }
  if (text) DropByteOrderMark(*text);
  return text;
}

std::string StreamingAssetSourceName(const std::string& relative) {
  auto package = PackageFile::Installed();
  // For a zip at "base.apk", "cfg.txt" is named "base.apk!assets/cfg.txt".
  if (package && package->IsZip()) return package->Path() + "!assets/" + relative;
  return PathUtil::Combine(Application::StreamingAssetsPath(), relative);
}

std::string RequireStreamingAsset(const std::string& relative) {
  auto text = ReadStreamingAsset(relative);
  if (text) return std::move(*text);
  bool exists = false;
  // Existence is checked in the same source that ReadStreamingAsset used, so the reason given fits
  // the read that failed.
  if (auto package = PackageFile::Installed()) {
    exists = package->ExistsStreaming(relative);
  } else {
    exists = ClientUtil::CheckFileExist(PathUtil::Combine(Application::StreamingAssetsPath(), relative));
  }
  throw StartupError("can't read " + StreamingAssetSourceName(relative) +
                     (exists ? ": the file is damaged or cannot be read" : ": the file is missing"));
}

}  // namespace corvid
