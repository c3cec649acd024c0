#pragma once
// How the skill system asks for assets by path: through load functions that
// the game installs. Without one, every load logs that the adapter still
// needs the game's asset-loading function and gives none. Main thread only.
#include <functional>
#include <string>
#include <string_view>

#include "platform/core/object.h"

namespace corvid::Skill {

using LoadAssetFunc = std::function<Object*(const std::string& path)>;

class ResourceAPIAdapter {
 public:
  static LoadAssetFunc AdapterLoadResFunc;
  // Held for the game; neither load below consults it.
  static LoadAssetFunc AdapterLoadObjectFunc;

  // `assetPath` without its first 13 characters (the length of "Assets/Media/").
  static std::string AssetPathToResourcePath(std::string_view assetPath);

  template <class T>
  static T* LoadAssetAtPath(const std::string& assetPath) {
    return dynamic_cast<T*>(Load(assetPath));
  }
  template <class T>
  static T* LoadObjectAtPath(const std::string& assetPath) {
    return dynamic_cast<T*>(Load(assetPath));
  }

 private:
  static Object* Load(const std::string& assetPath);
};

}  // namespace corvid::Skill
