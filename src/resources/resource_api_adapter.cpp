/*
 * Resolves the skill system's asset paths by cutting off a prefix of fixed length and passing the
 * rest to the load function that the game installed.
 */
#include "resources/resource_api_adapter.h"

#include "platform/core/log.h"

namespace corvid::Skill {

LoadAssetFunc ResourceAPIAdapter::AdapterLoadResFunc;
LoadAssetFunc ResourceAPIAdapter::AdapterLoadObjectFunc;

std::string ResourceAPIAdapter::AssetPathToResourcePath(std::string_view assetPath) {
  constexpr size_t kMediaLength = 13;  // "Assets/Media/"
  // Only the length counts, the prefix text is not compared: "Assets/Media/fx/a.prefab" gives
  // "fx/a.prefab", and a path of 13 characters or fewer gives an empty string.
  return assetPath.size() <= kMediaLength ? std::string() : std::string(assetPath.substr(kMediaLength));
}

Object* ResourceAPIAdapter::Load(const std::string& assetPath) {
  if (assetPath.empty()) return nullptr;
  if (!AdapterLoadResFunc) {
    Log::Error("ResourceAPIAdapter: AdapterLoadResFunc is not set; install the game's asset-loading function");
    return nullptr;
  }
  return AdapterLoadResFunc(AssetPathToResourcePath(assetPath));
}

}  // namespace corvid::Skill
