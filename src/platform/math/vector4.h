/*
 * Does plain component arithmetic on four floats and gives w no special treatment: it counts in
 * the length, the dot product, normalisation and comparison like the other three. Meaning is
 * attached to w by the caller, who supplies it when widening a Vector3 and loses it when narrowing
 * back.
 */
#pragma once
// Four-component float vector (homogeneous points, packed parameters).
#include <cmath>
#include <cstddef>

#include "platform/math/mathf.h"
#include "platform/math/vector3.h"

namespace corvid {

struct Vector4 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;

  constexpr Vector4() = default;
  constexpr Vector4(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}
  // In homogeneous coordinates a w of 1 lets a translation move the point, while 0 marks a
  // direction that it leaves alone.
  constexpr Vector4(Vector3 v, float w) : x(v.x), y(v.y), z(v.z), w(w) {}
  // Drops w without dividing by it: (2, 4, 6, 2) becomes (2, 4, 6), not (1, 2, 3). A projected
  // point needs its division first.
  constexpr explicit operator Vector3() const { return {x, y, z}; }

  static const Vector4 zero, one;

  constexpr float& operator[](size_t i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
  constexpr float operator[](size_t i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }

  constexpr float sqrMagnitude() const { return x * x + y * y + z * z + w * w; }
  float magnitude() const { return std::sqrt(sqrMagnitude()); }
  // The length includes w, so (3, 0, 0, 4) becomes (0.6, 0, 0, 0.8). Lengths up to 1e-5 give zero.
  Vector4 normalized() const {
    float m = magnitude();
    return m > 1e-5f ? *this / m : Vector4();
  }

  constexpr Vector4 operator+(Vector4 o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
  constexpr Vector4 operator-(Vector4 o) const { return {x - o.x, y - o.y, z - o.z, w - o.w}; }
  constexpr Vector4 operator-() const { return {-x, -y, -z, -w}; }
  constexpr Vector4 operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
  constexpr Vector4 operator/(float s) const { return {x / s, y / s, z / s, w / s}; }
  constexpr bool operator==(const Vector4&) const = default;

  static constexpr float Dot(Vector4 a, Vector4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
  static constexpr Vector4 Scale(Vector4 a, Vector4 b) { return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w}; }
  // Values of t outside 0 to 1 are clamped, so this cannot extrapolate.
  static constexpr Vector4 Lerp(Vector4 a, Vector4 b, float t) { return a + (b - a) * Mathf::Clamp01(t); }
};

constexpr Vector4 operator*(float s, Vector4 v) { return v * s; }

inline constexpr Vector4 Vector4::zero{0, 0, 0, 0};
inline constexpr Vector4 Vector4::one{1, 1, 1, 1};

inline bool Approximately(Vector4 a, Vector4 b, float tolerance = 1e-5f) {
  return (a - b).sqrMagnitude() <= tolerance * tolerance;
}

}  // namespace corvid
