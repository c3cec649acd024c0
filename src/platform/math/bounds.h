/*
 * Tests and grows an axis-aligned box held as a centre and half-size, from which the corners are
 * worked out on demand. Encapsulate goes through SetMinMax, which turns two corners back into the
 * stored form. Contains and Intersects count the faces as inside, so boxes that only touch do
 * intersect.
 */
#pragma once
// Axis-aligned box from its centre and half-size.
#include <algorithm>
#include <cmath>

#include "platform/math/ray.h"
#include "platform/math/vector3.h"

namespace corvid {

struct Bounds {
  Vector3 center;
  // Half the size. A negative extent puts min above max, and Contains is then false for any point.
  Vector3 extents;

  constexpr Bounds() = default;
  constexpr Bounds(Vector3 center, Vector3 size) : center(center), extents(size * 0.5f) {}

  constexpr Vector3 size() const { return extents * 2.0f; }
  constexpr void SetSize(Vector3 s) { extents = s * 0.5f; }
  constexpr Vector3 min() const { return center - extents; }
  constexpr Vector3 max() const { return center + extents; }
  constexpr void SetMinMax(Vector3 lo, Vector3 hi) {
    // Extents come first because the centre is built from them: lo 2 and hi 6 give 2, then 4.
    extents = (hi - lo) * 0.5f;
    center = lo + extents;
  }
  constexpr void Encapsulate(Vector3 p) { SetMinMax(Vector3::Min(min(), p), Vector3::Max(max(), p)); }
  constexpr void Encapsulate(const Bounds& b) {
    Encapsulate(b.center - b.extents);
    Encapsulate(b.center + b.extents);
  }
  // The amount is added to the full size, half on each side: a width of 4 expanded by 1 becomes 5.
  constexpr void Expand(float amount) { extents += Vector3(amount, amount, amount) * 0.5f; }
  constexpr void Expand(Vector3 amount) { extents += amount * 0.5f; }

  constexpr bool Contains(Vector3 p) const {
    Vector3 lo = min(), hi = max();
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
  }
  constexpr bool Intersects(const Bounds& b) const {
    Vector3 lo = min(), hi = max(), blo = b.min(), bhi = b.max();
    return lo.x <= bhi.x && hi.x >= blo.x && lo.y <= bhi.y && hi.y >= blo.y && lo.z <= bhi.z && hi.z >= blo.z;
  }
  // A point inside is returned unchanged, which makes SqrDistance 0 there.
  constexpr Vector3 ClosestPoint(Vector3 p) const { return Vector3::Max(min(), Vector3::Min(max(), p)); }
  constexpr float SqrDistance(Vector3 p) const { return (ClosestPoint(p) - p).sqrMagnitude(); }

  // Slab test. `distance` is where the ray enters (0 when it starts inside).
  bool IntersectRay(const Ray& ray, float& distance) const {
    // Starting at 0 rejects boxes wholly behind the origin. On one axis, origin 0, direction 2 and
    // a slab from 2 to 6 give the range 1 to 3.
    float tmin = 0.0f, tmax = Mathf::Infinity;
    Vector3 lo = min(), hi = max();
    for (int i = 0; i < 3; ++i) {
      float o = ray.origin[i], d = ray.direction[i];
      // A ray parallel to the slab never crosses its planes, so it can hit only if it starts
      // between them; this also avoids dividing by zero.
      if (std::fabs(d) < 1e-12f) {
        if (o < lo[i] || o > hi[i]) return false;
        continue;
      }
      float t1 = (lo[i] - o) / d, t2 = (hi[i] - o) / d;
      if (t1 > t2) std::swap(t1, t2);
      tmin = std::max(tmin, t1);
      tmax = std::min(tmax, t2);
      if (tmin > tmax) return false;
    }
    // Measured in multiples of ray.direction, and left unwritten on a miss.
    distance = tmin;
    return true;
  }
  bool IntersectRay(const Ray& ray) const {
    float d;
    return IntersectRay(ray, d);
  }
  constexpr bool operator==(const Bounds&) const = default;
};

}  // namespace corvid
