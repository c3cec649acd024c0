#pragma once
// Rigidbody2D: a body in the 2D physics world, headless: it has a position
// (its object's x and y) and moves where it is told, at the next physics
// step as a body does. No forces, no collisions. Main thread only.
#include <optional>

#include "platform/core/component.h"
#include "platform/math/vector2.h"

namespace corvid {

class Rigidbody2D : public Component {
 public:
  Vector2 position() const;
  // Takes effect at the next physics step (FixedUpdate).
  void MovePosition(Vector2 to) { pending_ = to; }

 protected:
  void FixedUpdate() override;

 private:
  std::optional<Vector2> pending_;
};

}  // namespace corvid
