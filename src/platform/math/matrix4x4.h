/*
 * Builds, combines, applies and inverts 4x4 transforms. TRS is the base of Translate, Rotate,
 * Scale and SetTRS, and GetPosition, lossyScale and rotation read the parts back from the columns
 * it writes. Points and directions go through separate multiply functions that differ in how they
 * treat translation and the bottom row. Both determinant and inverse rest on
 * math_detail::Adjugate, which yields the cofactors and the determinant in one pass.
 */
#pragma once
// 4x4 float matrix acting on column vectors (M * v), stored column by column.
// TRS(t, r, s) maps a local point p to t + r * (s * p).
#include <cmath>

#include "platform/math/quaternion.h"
#include "platform/math/vector3.h"
#include "platform/math/vector4.h"

namespace corvid {

struct Matrix4x4 {
  float m[16] = {};  // m[column * 4 + row]

  // Gives the zero matrix, not the identity.
  constexpr Matrix4x4() = default;
  // From four columns.
  constexpr Matrix4x4(Vector4 c0, Vector4 c1, Vector4 c2, Vector4 c3)
      : m{c0.x, c0.y, c0.z, c0.w, c1.x, c1.y, c1.z, c1.w, c2.x, c2.y, c2.z, c2.w, c3.x, c3.y, c3.z, c3.w} {}

  static const Matrix4x4 identity, zero;

  // Arguments are row then column, the reverse of the storage order: (0, 3), the x translation, is
  // m[12].
  constexpr float& operator()(int row, int col) { return m[col * 4 + row]; }
  constexpr float operator()(int row, int col) const { return m[col * 4 + row]; }
  constexpr Vector4 GetColumn(int c) const { return {m[c * 4], m[c * 4 + 1], m[c * 4 + 2], m[c * 4 + 3]}; }
  // Elements of a row lie four apart, since each column takes four places in a run.
  constexpr Vector4 GetRow(int r) const { return {m[r], m[4 + r], m[8 + r], m[12 + r]}; }
  constexpr void SetColumn(int c, Vector4 v) { m[c * 4] = v.x; m[c * 4 + 1] = v.y; m[c * 4 + 2] = v.z; m[c * 4 + 3] = v.w; }
  constexpr void SetRow(int r, Vector4 v) { m[r] = v.x; m[4 + r] = v.y; m[8 + r] = v.z; m[12 + r] = v.w; }

  // The right-hand factor acts first: (A * B) * v equals A * (B * v), so a parent's matrix goes on
  // the left of its child's.
  constexpr Matrix4x4 operator*(const Matrix4x4& o) const {
    Matrix4x4 out;
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r)
        out.m[c * 4 + r] = (*this)(r, 0) * o(0, c) + (*this)(r, 1) * o(1, c) + (*this)(r, 2) * o(2, c) +
                           (*this)(r, 3) * o(3, c);
    return out;
  }
  constexpr Vector4 operator*(Vector4 v) const {
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w, m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
            m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w, m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w};
  }
  // Exact, element by element; use Approximately for matrices that were computed.
  constexpr bool operator==(const Matrix4x4&) const = default;

  // Full projective transform of a point (divides by w).
  constexpr Vector3 MultiplyPoint(Vector3 p) const {
    Vector4 r = *this * Vector4(p, 1.0f);
    // A w of 2 halves the result. When w is 0 the point has no finite image, and x, y and z are
    // returned undivided.
    float w = r.w != 0.0f ? 1.0f / r.w : 1.0f;
    return {r.x * w, r.y * w, r.z * w};
  }
  // Affine transform of a point (ignores the bottom row).
  constexpr Vector3 MultiplyPoint3x4(Vector3 p) const {
    // Agrees with MultiplyPoint when the bottom row is (0, 0, 0, 1), as TRS makes it; for a
    // projection the two differ.
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
  }
  // Direction: no translation.
  constexpr Vector3 MultiplyVector(Vector3 v) const {
    // Scale still applies, so a unit vector may come back with another length. Under uneven scale
    // a surface normal needs the inverse transpose instead.
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
            m[2] * v.x + m[6] * v.y + m[10] * v.z};
  }

  constexpr Matrix4x4 transpose() const {
    Matrix4x4 t;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) t(c, r) = (*this)(r, c);
    return t;
  }
  float determinant() const;
  // The zero matrix when singular.
  Matrix4x4 inverse() const;
  static Matrix4x4 Inverse(const Matrix4x4& a) { return a.inverse(); }
  static Matrix4x4 Transpose(const Matrix4x4& a) { return a.transpose(); }

  static Matrix4x4 TRS(Vector3 t, const Quaternion& r, Vector3 s) {
    // Each column is the image of one axis, scaled first and then rotated. With no rotation and
    // s.x = 2, the first column is (2, 0, 0).
    Vector3 cx = r * Vector3(s.x, 0, 0), cy = r * Vector3(0, s.y, 0), cz = r * Vector3(0, 0, s.z);
    // The w values 0, 0, 0, 1 form the bottom row, which lets translation move points but not
    // directions.
    return {Vector4(cx, 0), Vector4(cy, 0), Vector4(cz, 0), Vector4(t, 1)};
  }
  static Matrix4x4 Translate(Vector3 t) { return TRS(t, Quaternion::identity, Vector3::one); }
  static Matrix4x4 Rotate(const Quaternion& r) { return TRS(Vector3::zero, r, Vector3::one); }
  static Matrix4x4 Scale(Vector3 s) { return TRS(Vector3::zero, Quaternion::identity, s); }
  void SetTRS(Vector3 t, const Quaternion& r, Vector3 s) { *this = TRS(t, r, s); }

  constexpr Vector3 GetPosition() const { return {m[12], m[13], m[14]}; }
  // Column lengths are never negative, so the sign of a mirrored scale is lost: s.x = -2 reads
  // back as 2. Shear from combined uneven scales and rotations is not reported either.
  Vector3 lossyScale() const {
    return {Vector3(m[0], m[1], m[2]).magnitude(), Vector3(m[4], m[5], m[6]).magnitude(),
            Vector3(m[8], m[9], m[10]).magnitude()};
  }
  // Takes the third column as forward and the second as up. The first column is not read, so a
  // negative x scale does not show in the result.
  Quaternion rotation() const {
    return Quaternion::LookRotation(Vector3(m[8], m[9], m[10]), Vector3(m[4], m[5], m[6]));
  }
  bool isIdentity() const { return *this == identity; }
};

inline constexpr Matrix4x4 Matrix4x4::identity{Vector4(1, 0, 0, 0), Vector4(0, 1, 0, 0), Vector4(0, 0, 1, 0),
                                               Vector4(0, 0, 0, 1)};
inline constexpr Matrix4x4 Matrix4x4::zero{};

// The tolerance is absolute, so large translations are held to the same difference as the small
// rotation terms.
inline bool Approximately(const Matrix4x4& a, const Matrix4x4& b, float tolerance = 1e-5f) {
  for (int i = 0; i < 16; ++i)
    if (!Mathf::NearlyEqual(a.m[i], b.m[i], tolerance)) return false;
  return true;
}

namespace math_detail {
// Cofactor expansion in the layout of the usual 4x4 inverse; out = adjugate.
inline float Adjugate(const float* a, float* out) {
  // a and out must be different arrays, because a is read again after the first results are
  // written. The formulas suit row or column storage alike, since transposing a matrix transposes
  // its inverse. These first four results are the cofactors of a[0] to a[3].
  out[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  out[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  out[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  out[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  // The next four leave out a[4] to a[7], the second column, with the signs alternating the other
  // way.
  out[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  out[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  out[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  out[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  // These four leave out the third column, a[8] to a[11].
  out[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
           a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  out[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  out[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  out[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  // The last four leave out the fourth column. In an affine matrix a[3], a[7] and a[11] are 0,
  // which makes out[3], out[7] and out[11] 0 too, so its inverse is also affine.
  out[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
           a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  out[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
           a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  out[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
            a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  out[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
            a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  // Expands the determinant along the first column. The cofactors sit four apart because the
  // adjugate is the transposed cofactor matrix.
  return a[0] * out[0] + a[1] * out[4] + a[2] * out[8] + a[3] * out[12];
}
}  // namespace math_detail

inline float Matrix4x4::determinant() const {
  // Scratch space; only the returned determinant is wanted.
  float adj[16];
  return math_detail::Adjugate(m, adj);
}

inline Matrix4x4 Matrix4x4::inverse() const {
  Matrix4x4 out;
  float det = math_detail::Adjugate(m, out.m);
  // Also turns away a determinant that overflowed or is NaN. The test against 0 is exact, so a
  // nearly singular matrix is still inverted, with large elements. A determinant too small for a
  // float counts as 0: a uniform scale of 1e-16 gives 1e-48 and so the zero matrix.
  if (det == 0.0f || !std::isfinite(det)) return zero;
  float inv = 1.0f / det;
  // The inverse is the adjugate over the determinant. For a diagonal of 2, 4, 5, 1 the determinant
  // is 40 and out[0] is 20, which becomes 0.5.
  for (float& v : out.m) v *= inv;
  return out;
}

}  // namespace corvid
