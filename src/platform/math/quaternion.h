#pragma once
// Unit rotation of a left-handed, y-up space. Euler angles are in degrees and
// apply about z first, then x, then y (q = qy * qx * qz); a positive angle about
// y turns forward (0, 0, 1) towards right (1, 0, 0), one about z turns right
// towards up.
#include <cmath>

#include "platform/math/mathf.h"
#include "platform/math/vector3.h"

namespace corvid {

struct Quaternion {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 1.0f;

  constexpr Quaternion() = default;
  constexpr Quaternion(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}

  static const Quaternion identity;

  // Composition: (a * b) applied to v is a applied to (b applied to v).
  constexpr Quaternion operator*(const Quaternion& o) const {
    return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y + y * o.w + z * o.x - x * o.z,
            w * o.z + z * o.w + x * o.y - y * o.x, w * o.w - x * o.x - y * o.y - z * o.z};
  }
  // Rotation of a vector (expanded q v q^-1, assuming a unit quaternion).
  constexpr Vector3 operator*(Vector3 v) const {
    Vector3 u{x, y, z};
    Vector3 t = Vector3::Cross(u, v) * 2.0f;
    return v + t * w + Vector3::Cross(u, t);
  }
  // Exact comparison; use Approximately or Angle for computed rotations.
  constexpr bool operator==(const Quaternion&) const = default;

  static constexpr float Dot(const Quaternion& a, const Quaternion& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  }
  static Quaternion Normalize(const Quaternion& q) {
    float m = std::sqrt(Dot(q, q));
    if (m < 1e-12f) return identity;
    return {q.x / m, q.y / m, q.z / m, q.w / m};
  }
  Quaternion normalized() const { return Normalize(*this); }
  void Normalize() { *this = Normalize(*this); }

  static Quaternion Inverse(const Quaternion& q) {
    float n = Dot(q, q);
    if (n < 1e-24f) return identity;
    return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
  }

  // Rotation by `angle` degrees about `axis`; a zero axis gives identity.
  static Quaternion AngleAxis(float angle, const Vector3& axis) {
    float m2 = axis.sqrMagnitude();
    if (m2 < 1e-24f) return identity;
    float h = angle * Mathf::Deg2Rad * 0.5f;
    float s = std::sin(h) * Mathf::InvSqrt(m2);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(h)};
  }
  void ToAngleAxis(float& angle, Vector3& axis) const {
    Quaternion q = Normalize(*this);
    if (q.w < 0) q = {-q.x, -q.y, -q.z, -q.w};
    float s = std::sqrt(std::max(0.0f, 1.0f - q.w * q.w));
    angle = 2.0f * std::acos(Mathf::Clamp(q.w, -1.0f, 1.0f)) * Mathf::Rad2Deg;
    axis = s < 1e-6f ? Vector3::right : Vector3(q.x / s, q.y / s, q.z / s);
  }

  // Degrees, applied z, then x, then y.
  static Quaternion Euler(float ex, float ey, float ez) {
    float hx = ex * Mathf::Deg2Rad * 0.5f, hy = ey * Mathf::Deg2Rad * 0.5f, hz = ez * Mathf::Deg2Rad * 0.5f;
    Quaternion qx{std::sin(hx), 0, 0, std::cos(hx)};
    Quaternion qy{0, std::sin(hy), 0, std::cos(hy)};
    Quaternion qz{0, 0, std::sin(hz), std::cos(hz)};
    return qy * qx * qz;
  }
  static Quaternion Euler(Vector3 e) { return Euler(e.x, e.y, e.z); }
  // Euler angles in [0, 360) that Euler() turns back into this rotation.
  Vector3 eulerAngles() const;
  void SetEulerAngles(Vector3 e) { *this = Euler(e); }

  // The rotation whose forward axis points along `forward` and whose up axis
  // leans as close as possible to `upwards`. A zero forward gives identity;
  // an up parallel to forward falls back to the shortest turn from (0, 0, 1).
  static Quaternion LookRotation(const Vector3& forward, const Vector3& upwards = Vector3::up);
  // Shortest rotation that turns `from` onto `to`.
  static Quaternion FromToRotation(const Vector3& from, const Vector3& to);

  // Angle in degrees between two rotations. From the relative rotation's
  // vector part and w, which stays exact for tiny angles where acos does not.
  static float Angle(const Quaternion& a, const Quaternion& b) {
    Quaternion r = Inverse(Normalize(a)) * Normalize(b);
    float v = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    return 2.0f * std::atan2(v, std::fabs(r.w)) * Mathf::Rad2Deg;
  }
  static Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t) {
    return SlerpUnclamped(a, b, Mathf::Clamp01(t));
  }
  static Quaternion SlerpUnclamped(const Quaternion& a, Quaternion b, float t);
  // Normalised linear blend along the shorter arc.
  static Quaternion Lerp(const Quaternion& a, const Quaternion& b, float t) {
    return LerpUnclamped(a, b, Mathf::Clamp01(t));
  }
  static Quaternion LerpUnclamped(const Quaternion& a, const Quaternion& b, float t) {
    float s = Dot(a, b) < 0 ? -1.0f : 1.0f;
    return Normalize({a.x + (b.x * s - a.x) * t, a.y + (b.y * s - a.y) * t, a.z + (b.z * s - a.z) * t,
                      a.w + (b.w * s - a.w) * t});
  }
  static Quaternion RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegrees) {
    float angle = Angle(from, to);
    if (angle == 0.0f) return to;
    return SlerpUnclamped(from, to, std::min(1.0f, maxDegrees / angle));
  }
};

inline constexpr Quaternion Quaternion::identity{0, 0, 0, 1};

// Same rotation (q and -q count as equal) within `degrees`.
inline bool Approximately(const Quaternion& a, const Quaternion& b, float degrees = 1e-3f) {
  return Quaternion::Angle(a, b) <= degrees;
}

inline Vector3 Quaternion::eulerAngles() const {
  Quaternion q = Normalize(*this);
  // Entries of the rotation matrix R = Ry * Rx * Rz that the angles come from.
  float m02 = 2 * (q.x * q.z + q.w * q.y), m22 = 1 - 2 * (q.x * q.x + q.y * q.y);
  float m10 = 2 * (q.x * q.y + q.w * q.z), m11 = 1 - 2 * (q.x * q.x + q.z * q.z);
  float m12 = 2 * (q.y * q.z - q.w * q.x);
  float m00 = 1 - 2 * (q.y * q.y + q.z * q.z), m20 = 2 * (q.x * q.z - q.w * q.y);
  float sx = Mathf::Clamp(-m12, -1.0f, 1.0f);
  float ex, ey, ez;
  if (std::fabs(sx) > 0.99999f) {  // gimbal lock: fold z into y
    ex = std::asin(sx);
    ey = std::atan2(-m20, m00);
    ez = 0.0f;
  } else {
    ex = std::asin(sx);
    ey = std::atan2(m02, m22);
    ez = std::atan2(m10, m11);
  }
  auto wrap = [](float rad) {
    float d = rad * Mathf::Rad2Deg;
    d = std::fmod(d, 360.0f);
    if (d < 0) d += 360.0f;
    return d >= 360.0f ? 0.0f : d;
  };
  return {wrap(ex), wrap(ey), wrap(ez)};
}

namespace math_detail {
// Quaternion of the orthonormal basis with columns x, y, z (the basis is
// orthonormal, so the result is unit up to rounding).
inline Quaternion FromBasis(const Vector3& x, const Vector3& y, const Vector3& z) {
  float m00 = x.x, m10 = x.y, m20 = x.z, m01 = y.x, m11 = y.y, m21 = y.z, m02 = z.x, m12 = z.y, m22 = z.z;
  float trace = m00 + m11 + m22;
  if (trace > 0) {
    float r = Mathf::InvSqrt(trace + 1.0f);  // s = 2 sqrt(trace + 1), 1 / s = r / 2
    float inv = 0.5f * r;
    return {(m21 - m12) * inv, (m02 - m20) * inv, (m10 - m01) * inv, 0.5f * (trace + 1.0f) * r};
  }
  if (m00 > m11 && m00 > m22) {
    float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f, inv = 1.0f / s;
    return {0.25f * s, (m01 + m10) * inv, (m02 + m20) * inv, (m21 - m12) * inv};
  }
  if (m11 > m22) {
    float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f, inv = 1.0f / s;
    return {(m01 + m10) * inv, 0.25f * s, (m12 + m21) * inv, (m02 - m20) * inv};
  }
  float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f, inv = 1.0f / s;
  return {(m02 + m20) * inv, (m12 + m21) * inv, 0.25f * s, (m10 - m01) * inv};
}
}  // namespace math_detail

inline Quaternion Quaternion::FromToRotation(const Vector3& from, const Vector3& to) {
  Vector3 a = Vector3::Normalize(from), b = Vector3::Normalize(to);
  if (a == Vector3::zero || b == Vector3::zero) return identity;
  float d = Vector3::Dot(a, b);
  if (d >= 1.0f - 1e-6f) return identity;
  if (d <= -1.0f + 1e-6f) {
    Vector3 axis = Vector3::Cross(Vector3::right, a);
    if (axis.sqrMagnitude() < 1e-6f) axis = Vector3::Cross(Vector3::up, a);
    return AngleAxis(180.0f, axis);
  }
  Vector3 c = Vector3::Cross(a, b);
  return Normalize({c.x, c.y, c.z, 1.0f + d});
}

inline Quaternion Quaternion::LookRotation(const Vector3& forward, const Vector3& upwards) {
  float fm = forward.sqrMagnitude();
  if (fm < 1e-10f) return identity;
  // The side axis comes from the unnormalised forward, so its length and the
  // forward's are found side by side rather than one after the other.
  Vector3 x = Vector3::Cross(upwards, forward);
  float xm = x.sqrMagnitude();
  Vector3 z = forward * Mathf::InvSqrt(fm);
  if (xm < 1e-12f * fm) return FromToRotation(Vector3::forward, z);
  x = x * Mathf::InvSqrt(xm);
  return math_detail::FromBasis(x, Vector3::Cross(z, x), z);
}

inline Quaternion Quaternion::SlerpUnclamped(const Quaternion& a, Quaternion b, float t) {
  float d = Dot(a, b);
  if (d < 0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    d = -d;
  }
  if (d > 0.9995f) return LerpUnclamped(a, b, t);
  float theta = std::acos(Mathf::Clamp(d, -1.0f, 1.0f));
  float s = std::sin(theta);
  float wa = std::sin((1 - t) * theta) / s, wb = std::sin(t * theta) / s;
  return Normalize({a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb});
}

}  // namespace corvid
