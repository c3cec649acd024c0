/*
 * Answers overlap and distance questions between simple shapes, steps a body along a circle,
 * measures quadratic Bezier curves, and plans and samples a missile's path. The rectangle tests
 * reduce to RectTest on a sine and cosine, the capsule test to PointToLineSquare. The Bezier
 * length functions work on the coefficients A, B and C from Bezier2ABC, and InvertL goes back from
 * a length to a parameter. CreateLine must fill a MissileLine before GetDistanceTransform is asked
 * for a pose, since that method reads the circle and the straight stretch from its fields.
 */
#include "skill/skill_physic_utilities.h"

#include "platform/math/math_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace corvid::Skill {

namespace {
constexpr float kDeg2Rad = SkillPhysicUtilities::DEG2RAD;
constexpr float kRad2Deg = SkillPhysicUtilities::RAD2DEG;
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

// Normalising a zero vector gives zero.
Vector3 Norm(Vector3 v) {
  float m = v.magnitude();
  return m > 0.0f ? v / m : Vector3();
}

// The closed-form arc length L(t) of the speed polynomial.
float ArcLength(float t, float A, float B, float C) {
  // Integrates the speed from 0 to t and holds for A above zero, because the result is divided by
  // 8 A^1.5. With A = 1, B = 0, C = 1, t = 1: S = 1.414, l1 = 0.693, l2 = 1.575, and (3.526 +
  // 5.657) / 8 = 1.148.
  float S = std::sqrt(A * t * t + B * t + C);
  float sa = std::sqrt(A), sc = std::sqrt(C);
  float l1 = std::log(2 * sa * sc + B);
  float l2 = std::log(2 * A * t + B + 2 * sa * S);
  return ((B * B - 4 * A * C) * (l1 - l2) + 2 * sa * (2 * A * t * S + B * (S - sc))) / (8 * A * sa);  // A^1.5
}

// sin and cos of yaw = atan2(x, z), without the three library calls.
void SinCosOfYaw(float x, float z, float& s, float& c) {
  float m = std::sqrt(x * x + z * z);
  if (m > 0) {
    s = x / m;
    c = z / m;
  } else {  // atan2(0, 0) is 0
    s = 0;
    c = 1;
  }
}

// Turns the offset into the rectangle's own axes. By direction the length axis is (sinA, cosA), by
// angle it is (-sinA, cosA), so the same sine turns it the other way: with sinA = 1 and cosA = 0,
// dx = 1 gives along = 1 in the first case and -1 in the second.
bool RectTest(float dx, float dz, float sinA, float cosA, const Vector2& size, float r, bool byDirection) {
  float across, along;
  if (byDirection) {
    along = dx * sinA + dz * cosA;
    across = dx * cosA - dz * sinA;
  } else {
    across = dx * cosA + dz * sinA;
    along = dz * cosA - dx * sinA;
  }
  // Size (2, 4) with r = 0.5 accepts across up to 1.5 and along up to 2.5, the limits included.
  return std::fabs(across) <= size.x / 2 + r && std::fabs(along) <= size.y / 2 + r;
}
}  // namespace

float SkillPhysicUtilities::PointToLineSquare(const Vector3& p, const Vector3& a, const Vector3& b) {
  Vector3 ap = p - a, ab = b - a;
  // t is left unnormalised, so it runs from 0 to L on the segment. A segment of zero length gives
  // t = 0 and leaves at the next test, before the division by L. For a = (0,0,0), b = (4,0,0), p =
  // (1,3,0): t = 4, L = 16, and 10 - 16/16 = 9.
  float t = Vector3::Dot(ap, ab);
  if (t <= 0) return ap.sqrMagnitude();
  float L = ab.sqrMagnitude();
  if (t >= L) return (p - b).sqrMagnitude();
  return ap.sqrMagnitude() - t * t / L;
}

float SkillPhysicUtilities::PointToLine(const Vector3& p, const Vector3& a, const Vector3& b) {
  return std::sqrt(PointToLineSquare(p, a, b));
}

bool SkillPhysicUtilities::SphereCapsuleIntersect(const Vector3& c, float rs, const Vector3& p0, const Vector3& p1, float rc) {
  return PointToLineSquare(c, p0, p1) <= (rs + rc) * (rs + rc);
}

bool SkillPhysicUtilities::SectorSphereIntersect(const Vector3& o, const Vector3& dir, float R, float angle, const Vector3& c, float r) {
  Vector3 v = c - o;
  float d = v.magnitude();
  Vector3 n = Norm(v);
  // A sphere reaching over the sector's centre hits at any angle, so this comes before the angle
  // is looked at.
  if (d < r) return true;
  if (d > R + r) return false;
  // Rounding can push the cosine of a sphere dead ahead past 1, where acos is NaN.
  float theta = std::fabs(std::acos(std::clamp(Vector3::Dot(dir, n), -1.0f, 1.0f)));
  float h = angle * 0.5f * kDeg2Rad;
  if (theta < h) return true;
  float phi = theta - h;
  // Measured against the sector's straight edge: ds is the offset across it, dc the distance along
  // it.
  float ds = d * std::sin(phi), dc = d * std::cos(phi);
  if (ds > r) return false;
  if (dc < R) return true;
  // Past the end of the edge the corner at distance R decides. With ds = 3, dc = R + 4 and r = 5
  // the sphere just touches: 9 + 16 <= 25.
  return ds * ds + (dc - R) * (dc - R) <= r * r;
}

bool SkillPhysicUtilities::RectXZSphereIntersect(const Vector3& center, const Vector2& size, const Vector3& dir, const Vector3& c, float r) {
  float s, co;
  SinCosOfYaw(dir.x, dir.z, s, co);
  return RectTest(c.x - center.x, c.z - center.z, s, co, size, r, true);
}

bool SkillPhysicUtilities::RectXYSphereIntersect(const Vector3& center, const Vector2& size, const Vector3& dir, const Vector3& c, float r) {
  float s, co;
  // y takes the place of z, so a direction without x and y parts lays the rectangle along +y.
  SinCosOfYaw(dir.x, dir.y, s, co);
  return RectTest(c.x - center.x, c.y - center.y, s, co, size, r, true);
}

bool SkillPhysicUtilities::RectXZSphereIntersect(const Vector3& center, const Vector2& size, float angle, const Vector3& c, float r) {
  float a = angle * kDeg2Rad;
  return RectTest(c.x - center.x, c.z - center.z, std::sin(a), std::cos(a), size, r, false);
}

bool SkillPhysicUtilities::RectXYSphereIntersect(const Vector3& center, const Vector2& size, float angle, const Vector3& c, float r) {
  float a = angle * kDeg2Rad;
  return RectTest(c.x - center.x, c.y - center.y, std::sin(a), std::cos(a), size, r, false);
}

void SkillPhysicUtilities::CircleNextPosition(const Vector3& p, const Quaternion& q, float dirDegree, float R, float s,
                                              Vector3& nextPos, Quaternion& nextRotation) {
  Vector3 f = q * Vector3::forward;
  // Euler(0, 0, dirDegree): a turn about z alone.
  Vector3 up = (q * Quaternion::AngleAxis(dirDegree, Vector3::forward)) * Vector3::up;
  // The circle lies in the plane of f and side, and dirDegree rolls that plane about the line of
  // flight. The centre sits one radius away against side, so the path leaves p along f.
  Vector3 side = Vector3::Cross(f, up);
  Vector3 centre = p - side * R;
  Vector3 radial = Norm(p - centre);
  // Arc length over radius is the angle in radians: R = 2 and s = 3.1416 make a quarter turn.
  float a = s / R;
  Quaternion k = Quaternion::LookRotation(radial, up);
  Vector3 w = k * Vector3(std::sin(a), 0, std::cos(a));
  nextPos = centre + w * R;
  nextRotation = Quaternion::LookRotation(Vector3::Cross(up, w), up);
}

Vector3 SkillPhysicUtilities::Bezier2Pos(float t, const Vector3& p0, const Vector3& p1, const Vector3& p2) {
  float u = 1 - t;
  return p0 * (u * u) + p1 * (2 * t * u) + p2 * (t * t);
}

Vector3 SkillPhysicUtilities::Bezier2Direction(float t, const Vector3& p0, const Vector3& p1, const Vector3& p2) {
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  // The difference of the two interpolated points is half the derivative, which has the curve's
  // direction. Where they coincide the result is zero.
  return Norm((p1 + (p2 - p1) * t) - (p0 + (p1 - p0) * t));
}

bool SkillPhysicUtilities::Bezier2ABC(const Vector3& p0, const Vector3& p1, const Vector3& p2, float& A, float& B, float& C) {
  // B'(t) = 2at + b, and squaring it gives the three coefficients. A and C are squared lengths, so
  // the result is false only when one of them is NaN.
  Vector3 a = p0 - p1 * 2 + p2;
  Vector3 b = (p1 - p0) * 2;
  A = 4 * a.sqrMagnitude();
  B = 4 * Vector3::Dot(b, a);
  C = b.sqrMagnitude();
  return A >= 0 && C >= 0;
}

float SkillPhysicUtilities::Bezier2Speed(float t, float A, float B, float C) {
  return std::sqrt(A * t * t + B * t + C);
}

float SkillPhysicUtilities::Bezier2Len(float t, float A, float B, float C) {
  float S = std::sqrt(A * t * t + B * t + C);
  float sa = std::sqrt(A);
  // For coefficients from Bezier2ABC, |B| is at most 2 sqrt(A C) in exact arithmetic, so a
  // negative value here comes from rounding or from other coefficients.
  if (2 * sa * std::sqrt(C) + B < 0 || 2 * A * t + B + 2 * sa * S < 0) return -1;
  return ArcLength(t, A, B, C);
}

float SkillPhysicUtilities::Bezier2Len(float t, const Vector3& p0, const Vector3& p1, const Vector3& p2) {
  float A, B, C;
  Bezier2ABC(p0, p1, p2, A, B, C);
  float S = std::sqrt(A * t * t + B * t + C);
  float sa = std::sqrt(A);
  float l1 = std::log(2 * sa * std::sqrt(C) + B);
  float l2 = std::log(2 * A * t + B + 2 * sa * S);
  // Evenly spaced control points on a line give A = B = 0 and both logarithms -inf; ArcLength
  // would then divide zero by zero.
  if (std::isinf(l1) || std::isinf(l2)) return (p2 - p0).magnitude();
  return ArcLength(t, A, B, C);
}

float SkillPhysicUtilities::InvertL(float t, float l, float A, float B, float C) {
  float next = t;
  for (int i = 0; i < 10; ++i) {
    // The derivative of arc length is speed, hence this divisor. If ten steps do not settle within
    // 0.000001, the last estimate is returned as it is.
    next = t - (ArcLength(t, A, B, C) - l) / Bezier2Speed(t, A, B, C);
    if (std::fabs(t - next) < 0.000001f) return next;
    t = next;
  }
  return next;
}

// ---- MissileLine ----

namespace {

void CreateLine(const Vector3& beginPos, const Quaternion& beginRotation, float R, const Vector3& T, float tr, bool flat,
                MissileLine& line) {
  Vector3 f = beginRotation * Vector3::forward;
  Vector3 toT = T - beginPos;
  float dist = toT.magnitude();
  Vector3 n = dist > 0 ? toT / dist : f;
  Vector3 up = beginRotation * Vector3::up;
  Vector3 right = beginRotation * Vector3::right;
  line.beginPos = beginPos;
  line.beginRotation = beginRotation;
  line.targetPos = T;
  line.targetRadius = tr;
  line.radius = R;
  // Within about 26 degrees of the heading (cosine 0.9) the turn is skipped and the path is one
  // straight stretch. The centre still lies one radius from beginPos, because GetDistanceTransform
  // takes its circle branch at distance 0 and must get beginPos back.
  if (dist <= 0 || Vector3::Dot(f, n) >= 0.9f) {
    line.cicleCenter = beginPos - right * R;
    line.circleUp = -up;
    line.circleEndPos = beginPos;
    line.rotatorDegree = 0;
    line.circlePassDistance = 0;
    line.endDir = n;
    line.straightLinePassDistance = dist;
    return;
  }
  Vector3 axis, side;
  if (flat) {
    axis = up;
    side = right;
  } else {
    axis = Vector3::Cross(n, f);
    if (axis.magnitude() > 0) {
      axis = Norm(axis);
      // This side points away from the target, so c1 below is the centre on the target's side.
      side = Norm(Vector3::Cross(axis, f));
    } else {  // the target lies straight behind
      side = Norm(Vector3::Cross(n, up));
      axis = Norm(Vector3::Cross(n, side));
    }
  }
  Vector3 c1 = beginPos - side * R, c2 = beginPos + side * R;
  float k1 = (T - c1).magnitude(), k2 = (T - c2).magnitude();
  float firstLimit = flat ? R + tr : 2 * R + tr;
  Vector3 centre, v;
  float K;
  // Too close to c1, the target sends the turn round the other centre. With R = 2 and tr = 0.5
  // that happens below 2.5 when flat and below 4.5 otherwise. Axis and side flip together, so side
  // keeps pointing from the chosen centre to beginPos.
  if (k1 < firstLimit || (k2 >= R + tr && k1 > k2)) {
    centre = c2;
    axis = -axis;
    side = -side;
    K = k2;
    v = T - c2;
  } else {
    centre = c1;
    K = k1;
    v = T - c1;
  }
  // The maximum holds the ratio at 1 for a target inside the circle, where no tangent exists; the
  // straight stretch is then 0. R = 3 and K = 5 give ratio 0.6, alpha 53.13 degrees and a straight
  // stretch of 5 * 0.8 = 4.
  float ratio = R / std::max(R, K);
  float alpha = std::acos(ratio);
  // The flight turns about -axis, so turning by +alpha goes back from the target's direction to
  // the point where the tangent leaves the circle.
  Vector3 P = Quaternion::AngleAxis(alpha * kRad2Deg, axis) * (v / K);
  float x = Vector3::Dot(side, P);
  float beta;
  if (flat) {
    beta = std::acos(x);
  } else {
    beta = x >= 1 ? 0.0f : (x <= -1 ? kPi : std::acos(x));
  }
  // acos covers half a turn. A negative product means P lies in the other half, so 90 degrees
  // becomes 270.
  if (Vector3::Dot(axis, Norm(Vector3::Cross(P, side))) < 0) beta = kTwoPi - beta;
  line.cicleCenter = centre;
  line.circleUp = -axis;
  line.circleEndPos = centre + P * R;
  line.endDir = Norm(T - line.circleEndPos);
  line.rotatorDegree = beta * kRad2Deg;
  line.circlePassDistance = beta * R;
  line.straightLinePassDistance = K * std::sqrt(1 - ratio * ratio);
}


}  // namespace

void MissileLine::Create3D(const Vector3& beginPos, const Quaternion& beginRotation, float radius, const Vector3& targetPos,
                           float targetRadius, MissileLine& line) {
  CreateLine(beginPos, beginRotation, radius, targetPos, targetRadius, false, line);
}

void MissileLine::Create2D(const Vector3& beginPos, const Quaternion& beginRotation, float radius, const Vector3& targetPos,
                           float targetRadius, MissileLine& line) {
  CreateLine(beginPos, beginRotation, radius, targetPos, targetRadius, true, line);
}

bool MissileLine::GetDistanceTransform(float distance, Vector3& pos, Quaternion& rotation) const {
  Vector3 f = beginRotation * Vector3::forward;
  Vector3 look;
  // The arc's last point still belongs to the circle branch; beyond it, the rest of the distance
  // runs along the tangent and stops at targetPos.
  if (distance > circlePassDistance) {
    float l = distance - circlePassDistance;
    Vector3 diff = targetPos - circleEndPos;
    float m = diff.magnitude();
    Vector3 d = m > 0 ? diff / m : f;
    pos = straightLinePassDistance <= l ? targetPos : circleEndPos + d * l;
    look = d;
  } else {
    Vector3 r = beginPos - cicleCenter;
    float r2 = r.sqrMagnitude();
    Vector3 radial = r2 > 0 ? r * Mathf::InvSqrt(r2) : Vector3();
    Quaternion k = Quaternion::AngleAxis(distance / radius * kRad2Deg, circleUp);
    pos = cicleCenter + (k * radial) * radius;
    look = k * f;
  }
  rotation = Quaternion::LookRotation(look);
  // Arrival means the whole path is used up or the position is within targetRadius, which can also
  // happen during the turn.
  if (distance >= circlePassDistance + straightLinePassDistance) return true;
  return (pos - targetPos).magnitude() <= targetRadius;
}

std::string MissileLine::ToString() const {
  std::string out = "cicleCenter = " + corvid::ToString(cicleCenter) + "| circleUp = " + corvid::ToString(circleUp) +
                    "| circleEndPos = " + corvid::ToString(circleEndPos) + "| rotatorDegree = ";
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof(buf), rotatorDegree);
  out.append(buf, r.ptr);
  return out;
}

}  // namespace corvid::Skill
