#pragma once
// Engine objects and weak handles. An Object has a name and an instance id
// and is alive until it is destroyed; a Handle<T> to it then reads as none.
// Scene objects and components are owned by the engine (destroy them with
// Object::Destroy); assets are owned by whoever loaded them. Main thread only,
// except InstanceId and Name which are plain reads.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace corvid {

class Object;

namespace detail {
// Shared by an object and every handle to it; `object` is cleared when the
// object dies, which is all a handle looks at.
struct ObjectLife {
  Object* object = nullptr;
};
}  // namespace detail

class Object {
 public:
  explicit Object(std::string name = {});
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  virtual const std::string& Name() const { return name_; }
  virtual void SetName(std::string name) { name_ = std::move(name); }
  int64_t InstanceId() const { return id_; }

  // False once the object has been destroyed, and from the moment Destroy was
  // asked for on objects that are not scene objects or components.
  bool Alive() const { return life_->object != nullptr; }
  // True between a deferred Destroy and the end of the frame that carries it out.
  bool DestroyPending() const { return destroy_pending_; }

  // Scene objects and components: destroyed at the end of the current frame
  // (at once when no engine runs). Other objects: they read as none at once;
  // their owner frees the memory.
  static void Destroy(Object* object);
  static void DestroyImmediate(Object* object);
  // `object` may be null or an object whose memory still exists (an asset
  // its owner keeps, a scene object waiting for the end of the frame). A
  // destroyed scene object or component is freed: ask a Handle about it.
  static bool IsAlive(const Object* object) { return object != nullptr && object->Alive(); }

  const std::shared_ptr<detail::ObjectLife>& Life() const { return life_; }

 protected:
  friend class EngineLoop;
  // Clears every handle. Subclasses call it where their destruction begins.
  void MarkDead() { life_->object = nullptr; }
  // The kind-specific destruction: scene objects and components override it.
  virtual void DestroyRequested(bool immediate);

 private:
  std::string name_;
  int64_t id_;
  std::shared_ptr<detail::ObjectLife> life_;

 protected:
  // Last, so that a subclass's small fields fill the padding after it.
  bool destroy_pending_ = false;
};

// A weak reference to an engine object: reads as none once it is destroyed.
// Cheap to copy; main thread only.
template <class T>
class Handle {
 public:
  Handle() = default;
  Handle(std::nullptr_t) {}
  Handle(const T* object) {
    if (object != nullptr) life_ = object->Life();
  }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Handle(const Handle<U>& other) : life_(other.RawLife()) {}

  T* Get() const { return life_ && life_->object ? static_cast<T*>(life_->object) : nullptr; }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  bool Alive() const { return Get() != nullptr; }
  // True for a handle that once named an object (alive or not).
  bool Assigned() const { return life_ != nullptr; }
  void Reset() { life_.reset(); }

  friend bool operator==(const Handle& a, const Handle& b) { return a.Get() == b.Get(); }
  friend bool operator==(const Handle& a, std::nullptr_t) { return a.Get() == nullptr; }

  const std::shared_ptr<detail::ObjectLife>& RawLife() const { return life_; }

 private:
  std::shared_ptr<detail::ObjectLife> life_;
};

}  // namespace corvid
