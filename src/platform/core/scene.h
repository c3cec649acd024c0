#pragma once
// Scenes and object templates share one JSON form. An object:
//   {"name": "Boot", "tag": "Untagged", "layer": 0, "active": true,
//    "position": [0, 0, 0], "rotation": [0, 0, 0], "scale": [1, 1, 1],
//    "persistent": false,
//    "components": [{"type": "Startup", "enabled": true,
//                    "fields": {"bootLua": "Bootstrap.lua"}}],
//    "children": [ ...objects... ]}
// Every member is optional except a component's "type"; rotation is Euler
// angles in degrees. A template is one object; a scene is
//   {"name": "boot", "objects": [ ...objects... ]}.
// Parsing checks the form and the component types and fields against the
// registry; instantiation builds every object, sets the fields, resolves
// references, and then creates the components (Awake, OnEnable) parents first.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component_registry.h"
#include "platform/data/json_document.h"
#include "platform/math/quaternion.h"
#include "platform/math/vector3.h"
#include "platform/core/object.h"

namespace corvid {

class SceneObject;
class Transform;

// One object of the JSON form, checked and ready to instantiate.
struct ObjectDescription {
  struct FieldDescription {
    std::string name;
    JsonView value;  // into `document`
    // Looked up once when the form is read, not again for every copy.
    const FieldSetter* setter = nullptr;
    // What the setter chose to keep from `value` for later copies.
    mutable FieldMemo memo;
  };
  struct ComponentDescription {
    std::string type;
    bool enabled = true;
    std::vector<FieldDescription> fields;
    std::string where;  // JSON path of the component, for errors
  };
  std::string name = "New Object";
  std::string tag = "Untagged";
  int layer = 0;
  bool active = true;
  bool persistent = false;
  Vector3 position;
  Quaternion rotation = Quaternion::identity;
  Vector3 scale = Vector3::one;
  std::vector<ComponentDescription> components;
  std::vector<ObjectDescription> children;
  std::string where;  // JSON path of this object
  std::shared_ptr<const JsonDocument> document;  // keeps the field values alive
};

// Parses one object of the form; throws SceneFormatError naming `source`
// and the JSON path (or line and column of a syntax error).
ObjectDescription ParseObjectDescription(JsonView value, const std::shared_ptr<const JsonDocument>& document,
                                         std::string_view source, std::string where);

// Builds the hierarchy under `parent` (a root when null) and creates its
// components. Throws SceneFormatError for a field that does not fit (nothing
// built stays behind then).
SceneObject* InstantiateDescription(const ObjectDescription& description, Transform* parent,
                                    std::string_view source);

// A stored hierarchy that is instantiated by path (bundle assets, built-in
// resources, the boot template).
class ObjectTemplate : public Object {
 public:
  // Throws SceneFormatError.
  static std::shared_ptr<ObjectTemplate> FromJson(std::string_view text, std::string source);
  static std::shared_ptr<ObjectTemplate> FromFile(const std::string& path);

  const ObjectDescription& Description() const { return root_; }
  const std::string& Source() const { return source_; }

  // A new copy under `parent` (a root when null); throws SceneFormatError.
  SceneObject* Instantiate(Transform* parent = nullptr) const;

 private:
  ObjectDescription root_;
  std::string source_;
  std::shared_ptr<const std::string> text_;  // for the line and column of errors
};

class Scene {
 public:
  // Throws SceneFormatError.
  static std::shared_ptr<Scene> FromJson(std::string_view text, std::string source);
  static std::shared_ptr<Scene> FromFile(const std::string& path);

  const std::string& Name() const { return name_; }
  const std::vector<ObjectDescription>& Objects() const { return objects_; }
  const std::string& Source() const { return source_; }

  // Adds the scene's roots to the running engine; throws SceneFormatError.
  std::vector<SceneObject*> Instantiate() const;

 private:
  static std::shared_ptr<Scene> Parse(std::string_view text, std::string source);
  std::string name_;
  std::string source_;
  std::vector<ObjectDescription> objects_;
  std::shared_ptr<const std::string> text_;  // for the line and column of errors
};

}  // namespace corvid
