/*
 * Registers scene objects by id in one shared map, where the first live holder of an id wins and
 * later copies destroy themselves.
 */
#include "boot/single_object.h"

#include "platform/core/process_state.h"
#include "platform/core/scene_object.h"

namespace corvid {

std::map<std::string, Handle<SceneObject>, std::less<>>& SingleObject::existed() {
  static std::map<std::string, Handle<SceneObject>, std::less<>> map;
  return map;
}
CORVID_PROCESS_RESET(SingleObject, [] { SingleObject::existed().clear(); });

SceneObject* SingleObject::Find(std::string_view id) {
  auto& map = existed();
  const auto it = map.find(id);
  return it == map.end() ? nullptr : it->second.Get();
}

void SingleObject::Awake() {
  auto& map = existed();
  const auto it = map.find(id);
  // An object already marked for destruction counts as gone, so its successor takes the id.
  if (it != map.end() && it->second.Alive() && !it->second->DestroyPending()) {
    // Two components with one id on the same object must not destroy it.
    if (it->second.Get() != GetSceneObject()) Object::Destroy(GetSceneObject());
    return;
  }
  map[id] = Handle<SceneObject>(GetSceneObject());
}

void PersistAcrossScenes::Awake() { GetSceneObject()->MarkPersistent(); }

}  // namespace corvid
