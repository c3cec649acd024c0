#include "platform/math/math_text.h"

#include <cstdio>
#include <initializer_list>

namespace corvid {

namespace {
// + 0.0f turns a negative zero into zero.
std::string Format(const char* format, int n, const float* v) {
  char buf[192];
  // Four values are passed whatever n is; printf ignores arguments beyond those the format uses.
  double d[4] = {};
  // Only an exact negative zero changes; -0.001 still prints as -0.00 with two decimals.
  for (int i = 0; i < n; ++i) d[i] = double(v[i] + 0.0f);
  std::snprintf(buf, sizeof(buf), format, d[0], d[1], d[2], d[3]);
  return buf;
}
}  // namespace

std::string ToString(const Vector2& v) {
  const float c[] = {v.x, v.y};
  return Format("(%.2f, %.2f)", 2, c);
}
std::string ToString(const Vector3& v) {
  const float c[] = {v.x, v.y, v.z};
  return Format("(%.2f, %.2f, %.2f)", 3, c);
}
std::string ToString(const Vector4& v) {
  const float c[] = {v.x, v.y, v.z, v.w};
  return Format("(%.2f, %.2f, %.2f, %.2f)", 4, c);
}
std::string ToString(const Quaternion& q) {
  const float c[] = {q.x, q.y, q.z, q.w};
  return Format("(%.5f, %.5f, %.5f, %.5f)", 4, c);
}
std::string ToString(const Color& col) {
  const float c[] = {col.r, col.g, col.b, col.a};
  return Format("RGBA(%.3f, %.3f, %.3f, %.3f)", 4, c);
}
namespace {
// Appended to one string: GCC 12 takes "(" + a temporary string for an
// overlapping copy of 2^63 bytes (a false -Wrestrict).
std::string Integers(std::initializer_list<int> values) {
  std::string out = "(";
  for (int v : values) {
    if (out.size() > 1) out += ", ";
    out += std::to_string(v);
  }
  out += ')';
  return out;
}
}  // namespace
std::string ToString(const Vector2Int& v) { return Integers({v.x, v.y}); }
std::string ToString(const Vector3Int& v) { return Integers({v.x, v.y, v.z}); }

}  // namespace corvid
