#pragma once
// Plane as a unit normal and the signed distance of the origin: points p with
// dot(normal, p) + distance == 0.
#include <cmath>

#include "platform/math/ray.h"
#include "platform/math/vector3.h"

namespace corvid {

struct Plane {
  Vector3 normal{0, 1, 0};
  float distance = 0.0f;

  constexpr Plane() = default;
  Plane(Vector3 inNormal, Vector3 inPoint)
      : normal(inNormal.normalized()), distance(-Vector3::Dot(normal, inPoint)) {}
  Plane(Vector3 inNormal, float d) : normal(inNormal.normalized()), distance(d) {}
  // Through three points, facing the side from which a, b, c run clockwise.
  Plane(Vector3 a, Vector3 b, Vector3 c)
      : normal(Vector3::Cross(b - a, c - a).normalized()), distance(-Vector3::Dot(normal, a)) {}

  constexpr float GetDistanceToPoint(Vector3 p) const { return Vector3::Dot(normal, p) + distance; }
  constexpr bool GetSide(Vector3 p) const { return GetDistanceToPoint(p) > 0.0f; }
  constexpr bool SameSide(Vector3 a, Vector3 b) const { return GetSide(a) == GetSide(b); }
  constexpr Vector3 ClosestPointOnPlane(Vector3 p) const { return p - normal * GetDistanceToPoint(p); }
  constexpr Plane flipped() const { Plane p; p.normal = -normal; p.distance = -distance; return p; }
  constexpr void Flip() { *this = flipped(); }
  void Translate(Vector3 t) { distance += Vector3::Dot(normal, t); }

  // Distance along the ray to the plane. False when the ray is parallel (enter 0)
  // or the plane lies behind it (enter negative).
  bool Raycast(const Ray& ray, float& enter) const {
    float vdot = Vector3::Dot(ray.direction, normal);
    float ndot = -Vector3::Dot(ray.origin, normal) - distance;
    if (std::fabs(vdot) < 1e-12f) {
      enter = 0.0f;
      return false;
    }
    enter = ndot / vdot;
    return enter > 0.0f;
  }
  constexpr bool operator==(const Plane&) const = default;
};

}  // namespace corvid
