/*
 * Looks up objects by name in two kinds of table: SceneObjectContainer builds its map from a list
 * on first use, while ObjectContainer reads its map directly. Handles are resolved at query time,
 * so an unknown name and an emptied handle both give null.
 */
#include "ui/object_container.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "platform/core/log.h"
#include "platform/core/scene_object.h"

namespace corvid {

std::string ObjectTypeName(const Object& object) {
  const char* raw = typeid(object).name();
  int status = 0;
  // __cxa_demangle allocates with malloc, hence std::free as the deleter.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(raw, nullptr, nullptr, &status), std::free);
  std::string name = status == 0 && demangled ? demangled.get() : raw;
  // Keeps what follows the last "::": "corvid::Texture2D" becomes "Texture2D".
  if (const size_t colon = name.rfind("::"); colon != std::string::npos) name.erase(0, colon + 2);
  return name;
}

void SceneObjectContainer::TryInitObjects() {
  if (inited) return;
  inited = true;
  // The map gets copies of the handles, so later changes to allObjects do not reach it.
  for (const auto& info : allObjects) {
    if (!allObjectDict.emplace(info.name, info.sceneObject).second)
      Log::Error("SceneObjectContainer " + Name() + ": the name " + info.name + " is given twice; the first is kept");
  }
}

Object* SceneObjectContainer::FindObject(std::string_view name) {
  TryInitObjects();
  const auto it = allObjectDict.find(std::string(name));
  return it == allObjectDict.end() ? nullptr : it->second.Get();
}

SceneObject* SceneObjectContainer::FindSceneObject(std::string_view name) {
  Object* o = FindObject(name);
  if (!o) return nullptr;
  if (auto* so = dynamic_cast<SceneObject*>(o)) return so;
  Log::Error(std::string(name) + " is not a SceneObject, its type is " + ObjectTypeName(*o));
  return nullptr;
}

std::vector<std::string> SceneObjectContainer::GetNames() {
  TryInitObjects();
  tempKeys.clear();
  // Names come out in the map's sorted order, not in that of allObjects.
  for (const auto& [name, _] : allObjectDict) tempKeys.push_back(name);
  return tempKeys;
}

Object* ObjectContainer::Query(std::string_view name) const {
  const auto it = allObjects.find(std::string(name));
  return it == allObjects.end() ? nullptr : it->second.Get();
}

std::vector<std::string> ObjectContainer::AllNames() const {
  std::vector<std::string> names;
  names.reserve(allObjects.size());
  for (const auto& [name, _] : allObjects) names.push_back(name);
  return names;
}

}  // namespace corvid
