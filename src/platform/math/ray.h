/*
 * Turns an origin and a distance into a point, in 3D and in 2D. Since direction has unit length,
 * the enter value set by Plane::Raycast can be passed straight to GetPoint.
 */
#pragma once
// Half-lines: an origin and a unit direction (normalised on construction).
#include "platform/math/vector2.h"
#include "platform/math/vector3.h"

namespace corvid {

struct Ray {
  Vector3 origin;
  Vector3 direction{0, 0, 1};

  constexpr Ray() = default;
  // A direction too short to normalise becomes zero, and GetPoint then stays at the origin.
  // Assigning direction directly skips the normalisation.
  Ray(Vector3 origin, Vector3 direction) : origin(origin), direction(direction.normalized()) {}
  constexpr Vector3 GetPoint(float distance) const { return origin + direction * distance; }
  constexpr bool operator==(const Ray&) const = default;
};

struct Ray2D {
  Vector2 origin;
  Vector2 direction{1, 0};

  constexpr Ray2D() = default;
  Ray2D(Vector2 origin, Vector2 direction) : origin(origin), direction(direction.normalized()) {}
  constexpr Vector2 GetPoint(float distance) const { return origin + direction * distance; }
  constexpr bool operator==(const Ray2D&) const = default;
};

}  // namespace corvid
