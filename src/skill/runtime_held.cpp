#include "skill/runtime_held.h"

namespace corvid::Skill {

namespace {
// Two lists, swapped on release, so that a destructor that disposes more
// lands in the other one and the steady state allocates nothing.
std::vector<std::shared_ptr<RuntimeHeld>>& Pending() {
  static std::vector<std::shared_ptr<RuntimeHeld>> list;
  return list;
}
std::vector<std::shared_ptr<RuntimeHeld>>& Releasing() {
  static std::vector<std::shared_ptr<RuntimeHeld>> list;
  return list;
}
}  // namespace

void RuntimeHeld::LetGo() {
  if (held_) Pending().push_back(std::move(held_));
}

void RuntimeHeld::ReleaseDisposed() {
  while (!Pending().empty()) {
    Pending().swap(Releasing());
    Releasing().clear();
  }
}

size_t RuntimeHeld::PendingRelease() { return Pending().size(); }

}  // namespace corvid::Skill
