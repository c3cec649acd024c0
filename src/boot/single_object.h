#pragma once
// SingleObject: keeps one scene object alive per id. A later copy with the
// same id destroys its own object, unless the registered one is gone, in
// which case it takes the id over. PersistAcrossScenes: keeps its object
// alive across scene loads. Main thread only.
#include <map>
#include <string>
#include <string_view>

#include "platform/core/component.h"
#include "platform/core/object.h"

namespace corvid {

class SceneObject;

class SingleObject : public Component {
 public:
  std::string id;

  // Shared by every instance; an entry stays after its object dies and is
  // replaced by the next instance with that id.
  static std::map<std::string, Handle<SceneObject>, std::less<>>& existed();
  // The live object registered under `id`, or none.
  static SceneObject* Find(std::string_view id);

 protected:
  void Awake() override;
};

class PersistAcrossScenes : public Component {
 protected:
  void Awake() override;
};

}  // namespace corvid
