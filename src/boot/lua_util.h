#pragma once
// LuaUtil: small utilities the scripts call. Main thread only.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvid {

class SceneObject;
class Transform;

class LuaUtil {
 public:
  // Script names under `dir` of the script bundle: each asset path that the
  // resource manager registers under BunldleArch + "/" + dir, without its
  // directory and last extension ("Lua64/Manager/LoginD" gives "LoginD").
  // None without a resource manager.
  static std::vector<std::string> GetLuaFiles(const std::string& dir);
  // The first object named `name` under `tf` (itself included), depth first
  // in hierarchy order; inactive ones only with `includeInactive`.
  static SceneObject* Find(Transform* tf, std::string_view name, bool includeInactive);
  // Every such object whose tag is `name`, in hierarchy order.
  static std::vector<SceneObject*> FindWithTag(Transform* tf, std::string_view name, bool includeInactive);
  static std::string GetPlatformName() { return "Android"; }
  // The part of `path` from the first `root` to before the last "/"; none
  // when `root` does not occur before the last "/".
  static std::optional<std::string> GetLuaDir(std::string_view path, std::string_view root);
};

}  // namespace corvid
