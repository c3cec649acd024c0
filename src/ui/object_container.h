#pragma once
// Named-object tables of a window template, through which scripts find a
// window's controls without walking the object tree. Main thread only.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/object.h"

namespace corvid {

class SceneObject;

struct SceneObjectInfo {
  std::string name;
  Handle<Object> sceneObject;  // any engine object (a scene object, a texture, ...)
};

class SceneObjectContainer : public Component {
 public:
  std::vector<SceneObjectInfo> allObjects;
  bool inited = false;
  std::vector<std::string> tempKeys;
  std::map<std::string, Handle<Object>> allObjectDict;

  // Fills the map from allObjects, once. A name given twice keeps the first
  // entry and logs the duplicate (a template to mend).
  void TryInitObjects();
  Object* FindObject(std::string_view name);
  template <class T>
  T* FindObject(std::string_view name) {
    return dynamic_cast<T*>(FindObject(name));
  }
  // The object if it is a scene object; an entry of another kind is logged
  // as an error with its type, and gives none.
  SceneObject* FindSceneObject(std::string_view name);
  // A new array each time.
  std::vector<std::string> GetNames();

 protected:
  void Awake() override { TryInitObjects(); }
};

class ObjectContainer : public Component {
 public:
  std::map<std::string, Handle<Object>> allObjects;

  Object* Query(std::string_view name) const;
  std::vector<std::string> AllNames() const;  // a new array each time
};

// The type name of an engine object as scripts know it ("Texture2D").
std::string ObjectTypeName(const Object& object);

}  // namespace corvid
