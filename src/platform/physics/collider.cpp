/*
 * Computes world bounds and ray entry points for box, sphere and capsule shapes. The box is tested
 * in its object's local space and the result carried back to world space, while spheres and
 * capsules are first reduced to world centres, segments and radii. Each ray test rejects an origin
 * inside the shape, finds the nearest entry, and passes it to Finish, which applies the distance
 * limit and fills the hit. Distances are right only for a ray direction of unit length.
 */
#include "platform/physics/collider.h"

#include <algorithm>
#include <cmath>

#include "platform/core/scene_object.h"

namespace corvid {

namespace {

Vector3 Abs(Vector3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }
float MaxAxis(Vector3 v) { return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); }

// Nearest entry of the ray into a sphere, at or after 0.
bool RaySphere(const Ray& ray, Vector3 c, float r, float& t) {
  // Solves t * t + 2 * b * t + k = 0, which has no factor on t * t because the direction is taken
  // as unit length. For a sphere of radius 1 centred 5 ahead, b = -5, k = 24 and disc = 1, so t =
  // 5 - 1 = 4, the nearer root.
  Vector3 m = ray.origin - c;
  float b = Vector3::Dot(m, ray.direction);
  float k = m.sqrMagnitude() - r * r;
  if (k <= 0.0f) return false;  // starts inside
  if (b > 0.0f) return false;   // points away
  float disc = b * b - k;
  if (disc < 0.0f) return false;
  t = -b - std::sqrt(disc);
  return true;
}

// The negated test also rejects a NaN distance. hit is written only on success, so a miss leaves
// the caller's earlier result intact, and a hit exactly at maxDistance counts.
bool Finish(const Ray& ray, float t, Vector3 normal, float maxDistance, const Collider* self, RaycastHit& hit) {
  if (!(t >= 0.0f) || t > maxDistance) return false;
  hit.distance = t;
  hit.point = ray.GetPoint(t);
  hit.normal = normal.normalized();
  hit.collider = const_cast<Collider*>(self);
  return true;
}

}  // namespace

Bounds BoxCollider::bounds() const {
  const Transform* t = GetTransform();
  Bounds b(t ? t->TransformPoint(center) : center, Vector3::zero);
  Vector3 e = size * 0.5f;
  // The low three bits of i pick the sign on each axis: i = 5 gives +x, -y, +z. All eight corners
  // are needed because a rotation can make any of them the extreme one.
  for (int i = 0; i < 8; ++i) {
    Vector3 corner = center + Vector3((i & 1) ? e.x : -e.x, (i & 2) ? e.y : -e.y, (i & 4) ? e.z : -e.z);
    b.Encapsulate(t ? t->TransformPoint(corner) : corner);
  }
  return b;
}

bool BoxCollider::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const {
  const Transform* t = GetTransform();
  if (t == nullptr) return false;
  // The slab test in the box's own space, where it is axis-aligned.
  Vector3 o = t->InverseTransformPoint(ray.origin);
  // Subtracting two transformed points cancels the translation and leaves only the direction, with
  // rotation and scale undone.
  Vector3 d = t->InverseTransformPoint(ray.origin + ray.direction) - o;
  if (d.sqrMagnitude() <= 0.0f) return false;
  // A negative size describes the same box, so its sign is dropped before the slab test.
  Bounds local(center, Abs(size));
  if (local.Contains(o)) return false;
  Ray localRay(o, d);
  float lt = 0.0f;
  if (!local.IntersectRay(localRay, lt)) return false;
  Vector3 lp = localRay.GetPoint(lt);
  // The face entered: the axis where the point lies on the box's surface.
  Vector3 rel = lp - center, ext = local.extents;
  int axis = 0;
  float best = -1.0f;
  for (int i = 0; i < 3; ++i) {
    // The ratio is about 1 on the face that was hit and smaller elsewhere: extents (1, 2, 1) with
    // rel (1, 0.5, 0) give 1, 0.25, 0, so x wins. A flat axis counts as 1, which avoids dividing
    // by zero.
    float f = ext[i] > 0.0f ? std::fabs(rel[i]) / ext[i] : 1.0f;
    if (f > best) best = f, axis = i;
  }
  Vector3 ln;
  ln[size_t(axis)] = rel[size_t(axis)] >= 0.0f ? 1.0f : -1.0f;
  Vector3 wp = t->TransformPoint(lp);
  // A normal goes through the inverse transpose: divide by the scale, then rotate.
  Vector3 s = t->LossyScale();
  // Only one component of ln is non-zero, so what the division contributes is the sign: under a
  // mirrored scale the normal flips together with the face. Finish restores unit length.
  Vector3 wn = t->Rotation() * Vector3(s.x != 0 ? ln.x / s.x : 0, s.y != 0 ? ln.y / s.y : 0, s.z != 0 ? ln.z / s.z : 0);
  // lt was measured in local space, where scale distorts lengths, so the distance is taken again
  // between world points along the ray.
  return Finish(ray, Vector3::Dot(wp - ray.origin, ray.direction), wn, maxDistance, this, hit);
}

Vector3 SphereCollider::WorldCenter() const {
  const Transform* t = GetTransform();
  return t ? t->TransformPoint(center) : center;
}

// MaxAxis uses absolute values, so mirroring does not matter: radius 0.5 under scale (1, -3, 2)
// becomes 1.5.
float SphereCollider::WorldRadius() const {
  const Transform* t = GetTransform();
  return std::fabs(radius) * (t ? MaxAxis(t->LossyScale()) : 1.0f);
}

Bounds SphereCollider::bounds() const {
  float r = WorldRadius();
  return Bounds(WorldCenter(), Vector3(r, r, r) * 2.0f);
}

bool SphereCollider::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const {
  Vector3 c = WorldCenter();
  float t = 0.0f;
  if (!RaySphere(ray, c, WorldRadius(), t)) return false;
  return Finish(ray, t, ray.GetPoint(t) - c, maxDistance, this, hit);
}

void CapsuleCollider::WorldSegment(Vector3& a, Vector3& b, float& worldRadius) const {
  const Transform* t = GetTransform();
  // Clamping keeps an out-of-range direction from indexing past the three axes.
  int axis = std::clamp(direction, 0, 2);
  Vector3 s = t ? Abs(t->LossyScale()) : Vector3::one;
  float along = s[size_t(axis)];
  float across = std::max(s[size_t((axis + 1) % 3)], s[size_t((axis + 2) % 3)]);
  worldRadius = std::fabs(radius) * across;
  // The caps take one radius from each end. Radius 0.5 and height 2 along y under scale (1, 2, 3)
  // give worldRadius 1.5 and half = 2 - 1.5 = 0.5. When the radius uses up the height, half is 0
  // and both ends meet in a sphere.
  float half = std::max(0.0f, std::fabs(height) * along * 0.5f - worldRadius);
  Vector3 localAxis;
  localAxis[size_t(axis)] = 1.0f;
  Vector3 c = t ? t->TransformPoint(center) : center;
  Vector3 dir = t ? (t->Rotation() * localAxis) : localAxis;
  a = c - dir * half;
  b = c + dir * half;
}

Bounds CapsuleCollider::bounds() const {
  Vector3 a, b;
  float r = 0.0f;
  WorldSegment(a, b, r);
  Bounds box(a, Vector3::zero);
  box.Encapsulate(b);
  // Growing the box around both segment ends by the diameter makes room for the caps whichever way
  // the capsule leans.
  box.Expand(r * 2.0f);
  return box;
}

bool CapsuleCollider::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const {
  Vector3 a, b;
  float r = 0.0f;
  WorldSegment(a, b, r);
  Vector3 ab = b - a;
  float len2 = ab.sqrMagnitude();
  // Inside: the origin is within r of the segment.
  {
    // u is the closest point's position along the segment, clamped to its ends; a segment of no
    // length uses a itself.
    float u = len2 > 0.0f ? std::clamp(Vector3::Dot(ray.origin - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    if ((ray.origin - (a + ab * u)).sqrMagnitude() <= r * r) return false;
  }
  float best = INFINITY;
  Vector3 normal;
  // The side: the infinite cylinder, kept where the hit projects inside the segment.
  if (len2 > 0.0f) {
    Vector3 axis = ab / std::sqrt(len2);
    Vector3 m = ray.origin - a;
    // Removing the parts along the axis turns the cylinder into a circle test in the plane across
    // it. A ray parallel to the axis leaves qa at 0 and can only meet the caps.
    Vector3 dp = ray.direction - axis * Vector3::Dot(ray.direction, axis);
    Vector3 mp = m - axis * Vector3::Dot(m, axis);
    float qa = dp.sqrMagnitude(), qb = 2.0f * Vector3::Dot(dp, mp), qc = mp.sqrMagnitude() - r * r;
    float disc = qb * qb - 4.0f * qa * qc;
    if (qa > 0.0f && disc >= 0.0f) {
      float t = (-qb - std::sqrt(disc)) / (2.0f * qa);
      if (t >= 0.0f) {
        Vector3 p = ray.GetPoint(t);
        float along = Vector3::Dot(p - a, axis);
        // Past either end the infinite cylinder is not part of the capsule, so such a hit is
        // dropped and the caps decide.
        if (along >= 0.0f && along * along <= len2) {
          best = t;
          normal = p - (a + axis * along);
        }
      }
    }
  }
  // Whole spheres serve as caps. Their inner halves cannot give a wrong hit, because a ray from
  // outside meets the capsule's outer surface earlier and the smaller t wins.
  for (Vector3 c : {a, b}) {
    float t = 0.0f;
    if (RaySphere(ray, c, r, t) && t < best) {
      best = t;
      normal = ray.GetPoint(t) - c;
    }
  }
  // best is still infinite when neither the side nor a cap was met.
  if (!std::isfinite(best)) return false;
  return Finish(ray, best, normal, maxDistance, this, hit);
}

}  // namespace corvid
