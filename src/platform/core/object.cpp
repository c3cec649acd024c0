/*
 * Numbers objects from 1 and ties each to a life record shared with its handles; the destructor
 * and the base DestroyRequested clear that record's pointer, so those handles read as none.
 */
#include "platform/core/object.h"

#include <atomic>

namespace corvid {

namespace {
std::atomic<int64_t> next_instance_id{1};
}  // namespace

Object::Object(std::string name)
    : name_(std::move(name)),
      id_(next_instance_id.fetch_add(1, std::memory_order_relaxed)),
      life_(std::make_shared<detail::ObjectLife>()) {
  life_->object = this;
}

Object::~Object() { life_->object = nullptr; }

void Object::DestroyRequested(bool) { MarkDead(); }

void Object::Destroy(Object* object) {
  if (IsAlive(object)) object->DestroyRequested(false);
}

void Object::DestroyImmediate(Object* object) {
  if (IsAlive(object)) object->DestroyRequested(true);
}

}  // namespace corvid
