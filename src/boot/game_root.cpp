/*
 * Publishes the root through a static pointer between Awake and OnDestroy, and resolves names
 * through the container found in Awake and a service hook fetched again on each lookup.
 */
#include "boot/game_root.h"

#include "boot/service_hooks.h"
#include "platform/core/scene_object.h"

namespace corvid {

GameRoot* GameRoot::Instance = nullptr;

void GameRoot::Awake() {
  Instance = this;
  m_otherObjects = GetSceneObject()->GetComponent("ObjectContainer");
}

void GameRoot::OnDestroy() {
  // A newer root may already hold the pointer, so only its current holder clears it.
  if (Instance == this) Instance = nullptr;
}

SceneObject* GameRoot::GetObject(std::string_view name) const {
  Component* container = m_otherObjects.Get();
  const auto& lookup = Services().object_container_get;
  if (container == nullptr || !lookup) return nullptr;
  return lookup(*container, name);
}

}  // namespace corvid
