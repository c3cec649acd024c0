#include "boot/lua_util.h"

#include "boot/lua_manager.h"
#include "boot/path_util.h"
#include "boot/service_hooks.h"
#include "platform/core/scene_object.h"

namespace corvid {

std::vector<std::string> LuaUtil::GetLuaFiles(const std::string& dir) {
  std::vector<std::string> names;
  const auto& hook = Services().lua_get_lua_files;
  if (!hook) return names;
  for (const std::string& path : hook(LuaManager::BunldleArch + "/" + dir))
    names.push_back(PathUtil::GetFileName(path, true));
  return names;
}

namespace {
template <class Visit>
bool Walk(Transform* tf, bool includeInactive, const Visit& visit) {
  if (!tf) return false;
  SceneObject* o = tf->GetSceneObject();
  // An inactive object cuts off its whole subtree, itself included, unless includeInactive is set.
  if (!o || (!includeInactive && !o->ActiveInHierarchy())) return false;
  if (visit(o)) return true;
  for (Transform* child : tf->Children())
    if (Walk(child, includeInactive, visit)) return true;
  return false;
}
}  // namespace

SceneObject* LuaUtil::Find(Transform* tf, std::string_view name, bool includeInactive) {
  SceneObject* found = nullptr;
  Walk(tf, includeInactive, [&](SceneObject* o) {
    if (o->Name() != name) return false;
    found = o;
    return true;
  });
  return found;
}

std::vector<SceneObject*> LuaUtil::FindWithTag(Transform* tf, std::string_view name, bool includeInactive) {
  std::vector<SceneObject*> found;
  Walk(tf, includeInactive, [&](SceneObject* o) {
    if (o->CompareTag(name)) found.push_back(o);
    return false;
  });
  return found;
}

std::optional<std::string> LuaUtil::GetLuaDir(std::string_view path, std::string_view root) {
  const size_t start = path.find(root);
  const size_t last = path.rfind('/');
  if (start == std::string_view::npos || last == std::string_view::npos || start >= last) return std::nullopt;
  // For "a/Lua64/Manager/LoginD.lua" and root "Lua64", start is 2 and last is 15, so the 13
  // characters "Lua64/Manager" come back.
  return std::string(path.substr(start, last - start));
}

}  // namespace corvid
