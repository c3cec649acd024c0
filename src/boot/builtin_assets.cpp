#include "boot/builtin_assets.h"

#include "boot/client_util.h"
#include "boot/path_util.h"
#include "platform/application.h"
#include "platform/builtin_resources.h"
#include "platform/package_file.h"

namespace corvid {

std::optional<std::string> LoadBuiltinText(const std::string& name) {
  auto asset = BuiltinResources::LoadText(name);
  if (!asset) return std::nullopt;
  return asset->Bytes();
}

std::string BuiltinSourceName(const std::string& name) {
  const auto path = BuiltinResources::Locate(name);
  return path ? *path : name;
}

std::optional<std::string> ReadStreamingAsset(const std::string& relative) {
  if (auto package = PackageFile::Installed()) return package->ReadStreaming(relative);
  const std::string path = PathUtil::Combine(Application::StreamingAssetsPath(), relative);
  if (!ClientUtil::CheckFileExist(path)) return std::nullopt;
  return ClientUtil::ReadFile(path);
}

std::string StreamingAssetSourceName(const std::string& relative) {
  auto package = PackageFile::Installed();
  if (package && package->IsZip()) return package->Path() + "!assets/" + relative;
  return PathUtil::Combine(Application::StreamingAssetsPath(), relative);
}

}  // namespace corvid
