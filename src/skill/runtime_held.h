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

}  // namespace corvid::Skill
