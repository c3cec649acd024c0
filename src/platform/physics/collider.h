#pragma once
// Colliders: box, sphere and capsule shapes on a scene object, placed by its
// transform. Each gives its world bounds and answers a ray cast against its
// own shape; a physics query walks the colliders of the scene and asks each.
// A sphere scales by the largest axis of the object's scale; a capsule's
// radius by the larger of the two axes across it, its height by the axis
// along it. Main thread only.
#include "platform/core/component.h"
#include "platform/math/bounds.h"
#include "platform/math/ray.h"
#include "platform/math/vector3.h"

namespace corvid {

class Collider;

struct RaycastHit {
  Vector3 point;
  Vector3 normal;
  float distance = 0.0f;
  Collider* collider = nullptr;
};

class Collider : public Component {
 public:
  bool isTrigger = false;
  Vector3 center;  // in the object's local space

  // The world axis-aligned box around the shape.
  virtual Bounds bounds() const = 0;
  // The nearest point where `ray` enters the shape within maxDistance; false
  // when it misses. A ray that starts inside does not hit (as physics engines do).
  virtual bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const = 0;
};

class BoxCollider : public Collider {
 public:
  Vector3 size{1, 1, 1};
  Bounds bounds() const override;
  bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const override;
};

class SphereCollider : public Collider {
 public:
  float radius = 0.5f;
  Vector3 WorldCenter() const;
  float WorldRadius() const;
  Bounds bounds() const override;
  bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const override;
};

class CapsuleCollider : public Collider {
 public:
  float radius = 0.5f;
  float height = 2.0f;  // end to end, caps included; below 2 x radius it is a sphere
  int direction = 1;    // the local axis along the capsule: 0 x, 1 y, 2 z
  // The world ends of the inner segment and the world radius.
  void WorldSegment(Vector3& a, Vector3& b, float& worldRadius) const;
  Bounds bounds() const override;
  bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const override;
};

}  // namespace corvid
