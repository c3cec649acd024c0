/*
 * Supplies the 3D vector algebra beneath Ray, Plane and Quaternion. Dot and Cross are the base:
 * angles, projection and reflection are built from Dot, and the sign of a turn from both.
 * Normalize decides when a vector counts as having no direction, and Ray, Plane and FromToRotation
 * inherit its zero result. Functions that need a length work on the squared one where they can and
 * take the root only when it is required.
 */
#pragma once
// Three-component float vector of a left-handed, y-up space: x right, y up,
// z forward. Cross follows the usual component formula, so right x up = forward.
#include <cmath>
#include <cstddef>

#include "platform/math/mathf.h"
#include "platform/math/vector2.h"

namespace corvid {

struct Vector3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  constexpr Vector3() = default;
  constexpr Vector3(float x, float y, float z = 0.0f) : x(x), y(y), z(z) {}
  // Both conversions are explicit because they change the data: this one places the vector at z 0,
  // and the one back to Vector2 discards z.
  constexpr explicit Vector3(Vector2 v) : x(v.x), y(v.y), z(0.0f) {}
  constexpr explicit operator Vector2() const { return {x, y}; }

  static const Vector3 zero, one, up, down, left, right, forward, back;

  // Index 0 is x, 1 is y and every other value selects z, without a range check.
  constexpr float& operator[](size_t i) { return i == 0 ? x : (i == 1 ? y : z); }
  constexpr float operator[](size_t i) const { return i == 0 ? x : (i == 1 ? y : z); }

  constexpr float sqrMagnitude() const { return x * x + y * y + z * z; }
  float magnitude() const { return std::sqrt(sqrMagnitude()); }
  Vector3 normalized() const { return Normalize(*this); }
  // The argument selects the static overload below, so the short-vector rule lives in one place.
  void Normalize() { *this = Normalize(*this); }

  constexpr Vector3 operator+(Vector3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vector3 operator-(Vector3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vector3 operator-() const { return {-x, -y, -z}; }
  constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
  constexpr Vector3& operator+=(Vector3 o) { return *this = *this + o; }
  constexpr Vector3& operator-=(Vector3 o) { return *this = *this - o; }
  constexpr Vector3& operator*=(float s) { return *this = *this * s; }
  constexpr Vector3& operator/=(float s) { return *this = *this / s; }
  // Exact comparison; use Approximately for computed values.
  constexpr bool operator==(const Vector3&) const = default;

  // A vector too short to have a direction normalises to zero.
  static Vector3 Normalize(Vector3 v) {
    float m = v.magnitude();
    return m > 1e-5f ? v / m : Vector3();
  }
  static constexpr float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  // Swapping the arguments negates the result, so order decides the side: up x forward is right
  // (1, 0, 0), forward x up is left. Parallel or zero inputs give zero, which callers such as
  // LookRotation must handle before normalising.
  static constexpr Vector3 Cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  static constexpr Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  static float Distance(Vector3 a, Vector3 b) { return (a - b).magnitude(); }
  static float Magnitude(Vector3 v) { return v.magnitude(); }
  static constexpr float SqrMagnitude(Vector3 v) { return v.sqrMagnitude(); }
  // Clamping t keeps the result between a and b; LerpUnclamped extrapolates, so t 2 goes as far
  // beyond b as b is from a.
  static constexpr Vector3 Lerp(Vector3 a, Vector3 b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }
  static constexpr Vector3 LerpUnclamped(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }
  static constexpr Vector3 Min(Vector3 a, Vector3 b) {
    return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z};
  }
  static constexpr Vector3 Max(Vector3 a, Vector3 b) {
    return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z};
  }
  // Unsigned angle in degrees.
  static float Angle(Vector3 from, Vector3 to) {
    float d = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
    // Without this exit a zero vector would lead to 0 / 0. The angle is reported as 0 although
    // none is defined.
    if (d < 1e-15f) return 0.0f;
    return std::acos(Mathf::Clamp(Dot(from, to) / d, -1.0f, 1.0f)) * Mathf::Rad2Deg;
  }
  // Angle from `from` to `to`, signed by the side of `axis` the turn is on.
  static float SignedAngle(Vector3 from, Vector3 to, Vector3 axis) {
    // From right to up the cross product is (0, 0, 1): with forward as the axis the result is +90,
    // with back it is -90. Only the sign depends on the axis, so its length does not matter, and
    // the angle is not measured within the plane across it.
    return Angle(from, to) * Mathf::Sign(Dot(axis, Cross(from, to)));
  }
  static Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDelta) {
    Vector3 d = target - current;
    float m = d.magnitude();
    // The zero test matters when maxDelta is negative: the first test then fails even at the
    // target, and d / m would divide by zero. Away from the target a negative maxDelta moves
    // further off.
    if (m <= maxDelta || m == 0.0f) return target;
    return current + d / m * maxDelta;
  }
  static Vector3 ClampMagnitude(Vector3 v, float maxLength) {
    float sq = v.sqrMagnitude();
    // Comparing squares avoids a root for vectors already short enough. Past this test sq is above
    // zero, so the division is defined.
    if (sq > maxLength * maxLength) return v / std::sqrt(sq) * maxLength;
    return v;
  }
  // Dividing by the squared length means onNormal need not be a unit vector: (3, 4, 0) onto (2, 0,
  // 0) gives 6 / 4 = 1.5 times (2, 0, 0), which is (3, 0, 0). A near-zero onNormal gives zero, so
  // ProjectOnPlane then returns v unchanged.
  static constexpr Vector3 Project(Vector3 v, Vector3 onNormal) {
    float sq = Dot(onNormal, onNormal);
    return sq < 1e-15f ? Vector3() : onNormal * (Dot(v, onNormal) / sq);
  }
  static constexpr Vector3 ProjectOnPlane(Vector3 v, Vector3 planeNormal) { return v - Project(v, planeNormal); }
  // Unlike Project, this does not divide by the normal's length. With normal (0, 2, 0), the input
  // (0, -1, 0) would become (0, 7, 0) instead of (0, 1, 0).
  static constexpr Vector3 Reflect(Vector3 dir, Vector3 normal) { return dir - normal * (2.0f * Dot(normal, dir)); }
};

constexpr Vector3 operator*(float s, Vector3 v) { return v * s; }

inline constexpr Vector3 Vector3::zero{0, 0, 0};
inline constexpr Vector3 Vector3::one{1, 1, 1};
inline constexpr Vector3 Vector3::up{0, 1, 0};
inline constexpr Vector3 Vector3::down{0, -1, 0};
inline constexpr Vector3 Vector3::left{-1, 0, 0};
inline constexpr Vector3 Vector3::right{1, 0, 0};
inline constexpr Vector3 Vector3::forward{0, 0, 1};
inline constexpr Vector3 Vector3::back{0, 0, -1};

// The tolerance bounds the distance between the two points, not each component by itself.
inline bool Approximately(Vector3 a, Vector3 b, float tolerance = 1e-5f) {
  return (a - b).sqrMagnitude() <= tolerance * tolerance;
}

}  // namespace corvid
