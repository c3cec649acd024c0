/*
 * Holds a requested move until FixedUpdate, which applies the latest one once and leaves the
 * object's z as it was.
 */
#include "platform/physics/rigidbody2d.h"

#include "platform/core/scene_object.h"

namespace corvid {

Vector2 Rigidbody2D::position() const {
  const Vector3 p = GetTransform()->Position();
  return {p.x, p.y};
}

void Rigidbody2D::FixedUpdate() {
  if (!pending_) return;
  Transform* t = GetTransform();
  t->SetPosition(Vector3(pending_->x, pending_->y, t->Position().z));
  pending_.reset();
}

}  // namespace corvid
