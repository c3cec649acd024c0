#pragma once
// GameRoot: the root of the instantiated boot template, with the UI canvases
// and cameras the scripts reach, and named-object lookup through the object
// container on the same object (the UI framework's). Main thread only.
#include <string_view>

#include "platform/core/component.h"
#include "platform/core/object.h"

namespace corvid {

class SceneObject;

class GameRoot : public Component {
 public:
  static GameRoot* Instance;

  Handle<SceneObject> canvas2D;
  Handle<SceneObject> canvas3D;
  Handle<SceneObject> camera2D;  // the UI camera
  Handle<SceneObject> camera3D;  // the world camera
  Handle<Component> m_otherObjects;  // the "ObjectContainer" component on this object, if any

  // The object registered under `name` in the container, or none.
  SceneObject* GetObject(std::string_view name) const;

 protected:
  void Awake() override;
  void OnDestroy() override;
};

}  // namespace corvid
