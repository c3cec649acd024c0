#pragma once
// Lifetime of the playback runtime's objects (entities, displays, deferred
// actions). The runtime holds each one from its Create until its Dispose; a
// caller that keeps a std::shared_ptr keeps the memory (a disposed object
// does nothing). Dispose does not free at once, because it is often called
// from inside the object's own step: the runtime lets go in ReleaseDisposed,
// which the frame driver calls at the end of each frame. Main thread only.
#include <memory>
#include <vector>

namespace corvid::Skill {

class RuntimeHeld : public std::enable_shared_from_this<RuntimeHeld> {
 public:
  virtual ~RuntimeHeld() = default;

  // A shared pointer to an object the runtime made; none for null or for an
  // object made some other way.
  template <class T>
  static std::shared_ptr<T> SharedOf(T* object) {
    if (object == nullptr) return nullptr;
    auto self = static_cast<RuntimeHeld*>(object)->weak_from_this().lock();
    return self ? std::shared_ptr<T>(self, object) : nullptr;
  }

  // Drops the runtime's hold on everything disposed since the last call.
  static void ReleaseDisposed();
  // Objects disposed and not yet released (tests, leak checks).
  static size_t PendingRelease();

 protected:
  // The concrete Create makes the object and has the runtime hold it.
  template <class T, class... Args>
  static std::shared_ptr<T> MakeHeld(Args&&... args) {
    auto p = std::make_shared<T>(std::forward<Args>(args)...);
    p->held_ = p;
    return p;
  }
  // Dispose calls it: the hold ends at the next ReleaseDisposed.
  void LetGo();

 private:
  std::shared_ptr<RuntimeHeld> held_;
};

// A weak reference to an object the runtime holds, kept across frames where
// a raw pointer would outlive its object: it reads as none once the object is
// disposed (or was never the runtime's), as a Handle does for engine objects.
// What Get returns stays valid until the end of the frame. Main thread only.
template <class T>
class HeldRef {
 public:
  HeldRef() = default;
  HeldRef(std::nullptr_t) {}
  HeldRef(T* object) : ref_(RuntimeHeld::SharedOf(object)) {}
  HeldRef(const std::shared_ptr<T>& object) : ref_(object) {}

  T* Get() const {
    const std::shared_ptr<T> p = ref_.lock();
    return p && !p->isDisposed ? p.get() : nullptr;
  }
  T* operator->() const { return Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  void Reset() { ref_.reset(); }

  friend bool operator==(const HeldRef& a, const HeldRef& b) { return a.Get() == b.Get(); }
  friend bool operator==(const HeldRef& a, const T* b) { return a.Get() == b; }
  friend bool operator==(const HeldRef& a, std::nullptr_t) { return a.Get() == nullptr; }

 private:
  std::weak_ptr<T> ref_;
};

}  // namespace corvid::Skill
