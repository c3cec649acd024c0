/*
 * Implements a tree of transforms, each tied to a scene object that holds its components, plus a
 * table of layer names. Local position, rotation and scale are stored, and world values are worked
 * out from the parent chain on demand, so moving a parent needs no update below it. Parentless
 * objects are registered as roots with the engine loop, which is where the searches by name and
 * tag start. Changes of parent or active flag end in UpdateActiveInHierarchy, which passes the new
 * state down and has the engine awaken, activate or deactivate components. That can run component
 * code, so handles are checked again after such calls.
 */
#include "platform/core/scene_object.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "platform/core/component_registry.h"
#include "platform/core/engine_loop.h"
#include "platform/core/log.h"

namespace corvid {

namespace {
// Built on the first call and returned by reference, so SetLayerName changes what later lookups
// see.
std::array<std::string, 32>& LayerNames() {
  static std::array<std::string, 32> names = [] {
    std::array<std::string, 32> n;
    n[0] = "Default";
    n[1] = "TransparentFX";
    n[2] = "Ignore RayCast";
    n[4] = "Water";
    n[5] = "UI";
    n[8] = "Baking";
    n[9] = "Ground";
    n[10] = "Model";
    return n;
  }();
  return names;
}

SceneObject* FindInSubtree(Transform* t, std::string_view name) {
  if (t->GetSceneObject()->Name() == name) return t->GetSceneObject();
  for (Transform* c : t->Children()) {
    if (SceneObject* o = FindInSubtree(c, name)) return o;
  }
  return nullptr;
}

void CollectTagged(Transform* t, std::string_view tag, std::vector<SceneObject*>& out) {
  if (t->GetSceneObject()->CompareTag(tag)) out.push_back(t->GetSceneObject());
  for (Transform* c : t->Children()) CollectTagged(c, tag, out);
}
}  // namespace

int NameToLayer(std::string_view name) {
  auto& names = LayerNames();
  for (size_t i = 0; i < names.size(); ++i) {
    // An empty entry means an unnamed layer. Without this test, looking up "" in the default table
    // would return 3, the first gap.
    if (!names[i].empty() && names[i] == name) return static_cast<int>(i);
  }
  return -1;
}

std::string LayerToName(int layer) {
  if (layer < 0 || layer >= 32) return {};
  return LayerNames()[layer];
}

void SetLayerName(int layer, std::string name) {
  if (layer >= 0 && layer < 32) LayerNames()[layer] = std::move(name);
}

// ---- Transform ----

void Transform::SetParent(Transform* parent, bool world_stays) {
  if (parent == parent_) return;
  SceneObject* self = GetSceneObject();
  // IsChildOf also counts the transform itself, so this refuses self-parenting as well as cycles,
  // which would make every walk up the chain endless.
  if (parent != nullptr && parent->IsChildOf(this)) {
    Log::Error("SetParent: \"" + self->Name() + "\" cannot become a child of its own descendant");
    return;
  }
  if (parent != nullptr && parent->GetSceneObject()->destroying_) return;
  // World values depend on the parent chain, so they must be read before parent_ changes.
  const Vector3 position = Position();
  const Quaternion rotation = Rotation();
  const Vector3 scale = LossyScale();
  EngineLoop* engine = self->engine_;
  if (parent_ != nullptr) {
    auto& siblings = parent_->children_;
    siblings.erase(std::find(siblings.begin(), siblings.end(), this));
  } else {
    engine->RemoveRoot(self);
  }
  parent_ = parent;
  if (parent_ != nullptr) parent_->children_.push_back(this);
  else engine->AddRoot(self);
  if (world_stays) {
    SetPosition(position);
    SetRotation(rotation);
    const Vector3 ps = parent_ ? parent_->LossyScale() : Vector3::one;
    // A zero parent scale cannot be divided out, so the world value is then stored as the local
    // one. World 2 under a parent of 4 gives 0.5; under a parent of 0 it stays 2.
    auto div = [](float a, float b) { return b != 0.0f ? a / b : a; };
    local_scale_ = Vector3(div(scale.x, ps.x), div(scale.y, ps.y), div(scale.z, ps.z));
  }
  // The new parent may differ in active state: an object moved from an active parent to an
  // inactive one has its live components deactivated here.
  self->UpdateActiveInHierarchy(parent_ == nullptr || parent_->GetSceneObject()->ActiveInHierarchy());
}

Transform* Transform::Root() {
  Transform* t = this;
  while (t->parent_ != nullptr) t = t->parent_;
  return t;
}

// Takes the first child matching each part and does not go back to try a later sibling of the same
// name. Empty parts are skipped, so "a//b" equals "a/b", and an empty path yields this transform.
Transform* Transform::Find(std::string_view path) const {
  const Transform* t = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (part.empty()) continue;
    const Transform* next = nullptr;
    for (Transform* c : t->children_) {
      if (c->GetSceneObject()->Name() == part) {
        next = c;
        break;
      }
    }
    if (next == nullptr) return nullptr;
    t = next;
  }
  return const_cast<Transform*>(t);
}

bool Transform::IsChildOf(const Transform* ancestor) const {
  for (const Transform* t = this; t != nullptr; t = t->parent_) {
    if (t == ancestor) return true;
  }
  return false;
}

size_t Transform::SiblingIndex() const {
  if (parent_ == nullptr) return 0;
  auto& s = parent_->children_;
  return static_cast<size_t>(std::find(s.begin(), s.end(), this) - s.begin());
}

void Transform::SetSiblingIndex(size_t index) {
  if (parent_ == nullptr) return;
  auto& s = parent_->children_;
  s.erase(std::find(s.begin(), s.end(), this));
  // The index counts positions after the removal and is clamped to the end. With children A, B, C,
  // moving A to 2 leaves B, C and inserts at 2, giving B, C, A.
  s.insert(s.begin() + static_cast<std::ptrdiff_t>(std::min(index, s.size())), this);
}

// Needs a non-null parent_; Position tests that before calling.
Vector3 Transform::WorldPositionUnderParent() const { return parent_->TransformPoint(local_position_); }

Quaternion Transform::Rotation() const {
  return parent_ ? parent_->Rotation() * local_rotation_ : local_rotation_;
}

// Multiplies axis by axis and ignores rotations, so under a rotated, unevenly scaled parent it is
// only an approximation.
Vector3 Transform::LossyScale() const {
  Vector3 s = local_scale_;
  for (const Transform* t = parent_; t != nullptr; t = t->parent_) {
    s = Vector3(s.x * t->local_scale_.x, s.y * t->local_scale_.y, s.z * t->local_scale_.z);
  }
  return s;
}

void Transform::SetPosition(Vector3 world) {
  local_position_ = parent_ ? parent_->InverseTransformPoint(world) : world;
}

void Transform::SetRotation(Quaternion world) {
  local_rotation_ = parent_ ? Quaternion::Inverse(parent_->Rotation()) * world : world;
}

// Applies scale, then rotation, then translation, then the parent's own transform. Unrotated at
// the root with scale 2 and position 10, local 2 becomes 14.
Vector3 Transform::TransformPoint(Vector3 local) const {
  Vector3 p(local.x * local_scale_.x, local.y * local_scale_.y, local.z * local_scale_.z);
  p = local_rotation_ * p + local_position_;
  return parent_ ? parent_->TransformPoint(p) : p;
}

// Undoes TransformPoint in reverse order, outermost ancestor first: 14 becomes (14 - 10) / 2 = 2.
// An axis with zero scale has no inverse and yields 0.
Vector3 Transform::InverseTransformPoint(Vector3 world) const {
  Vector3 p = parent_ ? parent_->InverseTransformPoint(world) : world;
  p = Quaternion::Inverse(local_rotation_) * (p - local_position_);
  auto div = [](float a, float b) { return b != 0.0f ? a / b : 0.0f; };
  return Vector3(div(p.x, local_scale_.x), div(p.y, local_scale_.y), div(p.z, local_scale_.z));
}

Vector3 Transform::InverseTransformDirection(Vector3 world) const {
  return Quaternion::Inverse(Rotation()) * world;
}

// ---- SceneObject ----

SceneObject::SceneObject(std::string name) : Object(std::move(name)) {
  auto transform = std::make_unique<Transform>();
  transform->object_ = this;
  // The transform does not pass through Attach, so it is marked awake by hand.
  transform->awake_ = true;
  transform->beats_ = 0;
  transform_ = transform.get();
  // Room for the transform and a few more: objects made from templates would
  // otherwise grow the list once for the transform and again for the rest.
  components_.reserve(4);
  components_.push_back(std::move(transform));
}

SceneObject::~SceneObject() = default;

SceneObject* SceneObject::Create(std::string name) {
  EngineLoop* engine = EngineLoop::Current();
  if (engine == nullptr) throw std::logic_error("SceneObject::Create with no engine running");
  auto* object = new SceneObject(std::move(name));
  object->engine_ = engine;
  engine->AddRoot(object);
  return object;
}

SceneObject* SceneObject::Find(std::string_view name_or_path) {
  EngineLoop* engine = EngineLoop::Current();
  if (engine == nullptr || name_or_path.empty()) return nullptr;
  size_t slash = name_or_path.find('/');
  if (slash != std::string_view::npos) {
    std::string_view root = name_or_path.substr(0, slash);
    for (SceneObject* r : engine->Roots()) {
      if (r->Name() != root) continue;
      if (Transform* t = r->GetTransform()->Find(name_or_path.substr(slash + 1))) {
        if (t->GetSceneObject()->ActiveInHierarchy()) return t->GetSceneObject();
      }
    }
    return nullptr;
  }
  for (SceneObject* r : engine->Roots()) {
    SceneObject* o = FindInSubtree(r->GetTransform(), name_or_path);
    if (o != nullptr && o->ActiveInHierarchy()) return o;
  }
  return nullptr;
}

SceneObject* SceneObject::FindWithTag(std::string_view tag) {
  auto all = FindObjectsWithTag(tag);
  return all.empty() ? nullptr : all.front();
}

std::vector<SceneObject*> SceneObject::FindObjectsWithTag(std::string_view tag) {
  std::vector<SceneObject*> out;
  if (EngineLoop* engine = EngineLoop::Current()) {
    for (SceneObject* r : engine->Roots()) CollectTagged(r->GetTransform(), tag, out);
  }
  // Filtering keeps the collected order: root by root, each parent before its children.
  out.erase(std::remove_if(out.begin(), out.end(), [](SceneObject* o) { return !o->ActiveInHierarchy(); }),
            out.end());
  return out;
}

SceneObject* SceneObject::Parent() const {
  return transform_->Parent() ? transform_->Parent()->GetSceneObject() : nullptr;
}

void SceneObject::SetActive(bool active) {
  if (active_self_ == active || destroying_) return;
  active_self_ = active;
  SceneObject* parent = Parent();
  // Under an inactive parent the combined state stays false, so only active_self_ changes until
  // the parent becomes active.
  UpdateActiveInHierarchy(parent == nullptr || parent->ActiveInHierarchy());
}

void SceneObject::UpdateActiveInHierarchy(bool parent_active) {
  const bool now = parent_active && active_self_;
  // While awaken_deferred_ is set, only the flag is recorded; no component is touched and children
  // are not visited.
  if (now == active_in_hierarchy_ || awaken_deferred_) {
    active_in_hierarchy_ = now;
    return;
  }
  active_in_hierarchy_ = now;
  Handle<SceneObject> self(this);
  // Indexing with a fresh size check tolerates callbacks that add components, which may reallocate
  // the vector.
  for (size_t i = 0; i < components_.size() && self && !destroying_; ++i) {
    Component* c = components_[i].get();
    if (c->destroyed_ || c == transform_) continue;
    if (now) {
      if (!c->awake_) engine_->Awaken(c);
      else if (c->enabled_ && !c->live_) engine_->Activate(c);
    } else if (c->live_) {
      engine_->Deactivate(c);
    }
  }
  if (!self) return;
  // Callbacks may reparent or destroy children, so the loop runs over a copy held through handles.
  std::vector<Transform*> children = transform_->Children();
  std::vector<Handle<SceneObject>> alive;
  for (Transform* t : children) alive.emplace_back(t->GetSceneObject());
  for (auto& h : alive) {
    // A callback may have switched this object back; that nested call has already updated the
    // children, so continuing would spread a stale state.
    if (!self || active_in_hierarchy_ != now) return;
    if (h) h->UpdateActiveInHierarchy(now);
  }
}

// The flag is kept on the root and Persistent reads it from the current root, so the answer can
// change with reparenting.
void SceneObject::MarkPersistent() {
  SceneObject* root = transform_->Root()->GetSceneObject();
  root->persistent_ = true;
}

bool SceneObject::Persistent() const {
  return transform_->Root()->GetSceneObject()->persistent_;
}

Component* SceneObject::Attach(std::unique_ptr<Component> component) {
  Component* c = component.get();
  c->object_ = this;
  components_.push_back(std::move(component));
  // The component stays unawakened here; UpdateActiveInHierarchy awakens it when the object first
  // becomes active.
  if (awaken_deferred_ || !active_in_hierarchy_) return c;
  Handle<Component> handle(c);
  engine_->Awaken(c);
  // Awakening may destroy the component, so the result comes from the handle and not from the raw
  // pointer.
  return handle.Get();
}

Component* SceneObject::AddComponent(std::string_view type_name) {
  if (destroying_) return nullptr;
  return ComponentRegistry::Instance().Add(*this, type_name);
}

Component* SceneObject::GetComponent(std::string_view type_name) const {
  const auto& registry = ComponentRegistry::Instance();
  for (const auto& c : components_) {
    if (c->Alive() && registry.NameOf(*c) == type_name) return c.get();
  }
  return nullptr;
}

bool SceneObject::SendMessage(std::string_view method, std::string_view argument) {
  bool handled = false;
  Handle<SceneObject> self(this);
  for (size_t i = 0; self && i < components_.size(); ++i) {
    Component* c = components_[i].get();
    // The transform is let through whatever its live_ flag says.
    if (!c->live_ && c != transform_) continue;
    try {
      // The call stands left of || so that later components still get the message after one has
      // handled it.
      handled = c->ReceiveMessage(method, argument) || handled;
    } catch (const std::exception& e) {
      // A throwing component is logged and the remaining ones still receive the message.
      Log::Exception(e.what());
    }
  }
  return handled;
}

void SceneObject::DestroyRequested(bool immediate) {
  if (immediate) engine_->DestroyObjectNow(this);
  else engine_->QueueDestroy(this);
}

}  // namespace corvid
