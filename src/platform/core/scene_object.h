#pragma once
// SceneObject: an engine object in the scene hierarchy with a name, tag,
// layer, active flag, a Transform and the components it owns. The engine
// owns scene objects: create them with SceneObject::Create (or instantiate a
// template), end them with Object::Destroy. Main thread only.
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/core/component.h"
#include "platform/math/quaternion.h"
#include "platform/math/vector3.h"
#include "platform/core/object.h"

namespace corvid {

class EngineLoop;

// Layer numbers 0..31 and their names: "Default" 0, "TransparentFX" 1,
// "Ignore RayCast" 2, "Water" 4, "UI" 5, "Baking" 8, "Ground" 9, "Model" 10.
int NameToLayer(std::string_view name);  // -1 when no layer has that name
std::string LayerToName(int layer);      // "" for an unnamed layer
void SetLayerName(int layer, std::string name);

// Position, rotation and scale relative to the parent, and the hierarchy.
// Always the first component of its scene object; it cannot be removed.
class Transform : public Component {
 public:
  Transform* Parent() const { return parent_; }
  // Keeps the world position, rotation and scale unless world_stays is false.
  void SetParent(Transform* parent, bool world_stays = true);
  size_t ChildCount() const { return children_.size(); }
  Transform* GetChild(size_t index) const { return children_.at(index); }
  const std::vector<Transform*>& Children() const { return children_; }
  Transform* Root();
  // Descendant by "a/b/c" names relative to this transform, or null.
  Transform* Find(std::string_view path) const;
  bool IsChildOf(const Transform* ancestor) const;  // true for itself too
  size_t SiblingIndex() const;
  void SetSiblingIndex(size_t index);

  Vector3 LocalPosition() const { return local_position_; }
  Quaternion LocalRotation() const { return local_rotation_; }
  Vector3 LocalScale() const { return local_scale_; }
  Vector3 LocalEulerAngles() const { return local_rotation_.eulerAngles(); }
  void SetLocalPosition(Vector3 v) { local_position_ = v; }
  void SetLocalRotation(Quaternion q) { local_rotation_ = q; }
  void SetLocalScale(Vector3 v) { local_scale_ = v; }
  void SetLocalEulerAngles(Vector3 e) { local_rotation_ = Quaternion::Euler(e); }

  Vector3 Position() const { return parent_ ? WorldPositionUnderParent() : local_position_; }
  Quaternion Rotation() const;
  Vector3 LossyScale() const;  // the product of the scales up the chain
  Vector3 EulerAngles() const { return Rotation().eulerAngles(); }
  void SetPosition(Vector3 world);
  void SetRotation(Quaternion world);
  void SetEulerAngles(Vector3 e) { SetRotation(Quaternion::Euler(e)); }

  Vector3 TransformPoint(Vector3 local) const;
  Vector3 InverseTransformPoint(Vector3 world) const;
  Vector3 TransformDirection(Vector3 local) const { return Rotation() * local; }
  Vector3 InverseTransformDirection(Vector3 world) const;
  Vector3 Forward() const { return Rotation() * Vector3::forward; }
  Vector3 Up() const { return Rotation() * Vector3::up; }
  Vector3 Right() const { return Rotation() * Vector3::right; }
  void Translate(Vector3 delta_world) { SetPosition(Position() + delta_world); }

 private:
  Vector3 WorldPositionUnderParent() const;

  friend class SceneObject;
  friend class EngineLoop;
  friend struct HierarchyBuilder;
  // parent_ and local_position_ are what Position reads: kept together.
  Transform* parent_ = nullptr;
  Vector3 local_position_;
  Quaternion local_rotation_ = Quaternion::identity;
  Vector3 local_scale_ = Vector3::one;
  std::vector<Transform*> children_;
};

class SceneObject : public Object {
 public:
  // A new active root object in the running engine's scene.
  static SceneObject* Create(std::string name = "New Object");
  // First object with this name, or a path "root/child/..." from a root; null if none.
  static SceneObject* Find(std::string_view name_or_path);
  static SceneObject* FindWithTag(std::string_view tag);
  static std::vector<SceneObject*> FindObjectsWithTag(std::string_view tag);

  Transform* GetTransform() const { return transform_; }
  SceneObject* Parent() const;

  const std::string& Tag() const { return tag_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }
  bool CompareTag(std::string_view tag) const { return tag_ == tag; }
  int Layer() const { return layer_; }
  void SetLayer(int layer) { layer_ = layer; }

  bool ActiveSelf() const { return active_self_; }
  bool ActiveInHierarchy() const { return active_in_hierarchy_; }
  void SetActive(bool active);

  // Survives scene loads (the whole hierarchy of its root goes along).
  void MarkPersistent();
  bool Persistent() const;

  // Adds a component; it is created (Awake, OnEnable) at once when the object
  // is active in the hierarchy. Null on an object being destroyed.
  template <class T, class... Args>
  T* AddComponent(Args&&... args);
  // By registered type name; null when the name is unknown.
  Component* AddComponent(std::string_view type_name);

  template <class T>
  T* GetComponent() const;
  template <class T>
  std::vector<T*> GetComponents() const;
  // This object first, then its descendants depth-first.
  template <class T>
  T* GetComponentInChildren(bool include_inactive = false) const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool include_inactive = false) const;
  // This object first, then its ancestors.
  template <class T>
  T* GetComponentInParent() const;
  Component* GetComponent(std::string_view type_name) const;
  const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

  // Calls ReceiveMessage(method, argument) on every live component; false when
  // none handled it.
  bool SendMessage(std::string_view method, std::string_view argument = {});

 protected:
  void DestroyRequested(bool immediate) override;

 private:
  friend class EngineLoop;
  friend class Component;
  friend class Transform;
  friend struct HierarchyBuilder;
  friend class ComponentRegistry;
  explicit SceneObject(std::string name);
  ~SceneObject() override;

  // The non-template part of AddComponent.
  Component* Attach(std::unique_ptr<Component> component);
  void UpdateActiveInHierarchy(bool parent_active);

  Transform* transform_ = nullptr;
  std::vector<std::unique_ptr<Component>> components_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool active_self_ = true;
  bool active_in_hierarchy_ = true;
  bool persistent_ = false;
  bool destroying_ = false;
  bool awaken_deferred_ = false;  // being built by an instantiation
  int32_t root_slot_ = -1;
  EngineLoop* engine_ = nullptr;
};

template <class T, class... Args>
T* SceneObject::AddComponent(Args&&... args) {
  static_assert(std::is_base_of_v<Component, T>, "AddComponent needs a Component type");
  if (destroying_) return nullptr;
  auto component = std::make_unique<T>(std::forward<Args>(args)...);
  return static_cast<T*>(Attach(std::move(component)));
}

template <class T>
T* SceneObject::GetComponent() const {
  for (const auto& c : components_) {
    if (c->Alive()) {
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    }
  }
  return nullptr;
}

template <class T>
std::vector<T*> SceneObject::GetComponents() const {
  std::vector<T*> out;
  for (const auto& c : components_) {
    if (c->Alive()) {
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    }
  }
  return out;
}

template <class T>
T* SceneObject::GetComponentInChildren(bool include_inactive) const {
  if (include_inactive || active_in_hierarchy_) {
    if (T* t = GetComponent<T>()) return t;
  }
  for (Transform* child : transform_->Children()) {
    if (T* t = child->GetSceneObject()->template GetComponentInChildren<T>(include_inactive)) return t;
  }
  return nullptr;
}

template <class T>
std::vector<T*> SceneObject::GetComponentsInChildren(bool include_inactive) const {
  std::vector<T*> out;
  std::vector<const SceneObject*> stack{this};
  while (!stack.empty()) {
    const SceneObject* o = stack.back();
    stack.pop_back();
    if (!include_inactive && !o->active_in_hierarchy_) continue;
    for (T* t : o->template GetComponents<T>()) out.push_back(t);
    const auto& children = o->transform_->Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back((*it)->GetSceneObject());
  }
  return out;
}

template <class T>
T* SceneObject::GetComponentInParent() const {
  for (const SceneObject* o = this; o != nullptr; o = o->Parent()) {
    if (T* t = o->template GetComponent<T>()) return t;
  }
  return nullptr;
}

template <class T>
T* Component::GetComponent() const {
  return object_ ? object_->template GetComponent<T>() : nullptr;
}

}  // namespace corvid
