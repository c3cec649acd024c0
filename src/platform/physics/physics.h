#pragma once
// Scene queries against the colliders: a ray cast finds the nearest collider
// on the layers of a mask, walking every enabled collider of an active
// object (the scenes here are small; nothing is cached, so a query always
// sees the frame's own transforms). Main thread only.
#include <limits>
#include <vector>

#include "platform/physics/collider.h"
#include "platform/math/ray.h"

namespace corvid {

class Physics {
 public:
  static constexpr int kAllLayers = -1;
  // True with the nearest hit; triggers count as any collider does.
  static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = std::numeric_limits<float>::max(),
                      int layerMask = kAllLayers);
  // Every hit along the ray, nearest first.
  static std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance = std::numeric_limits<float>::max(),
                                            int layerMask = kAllLayers);
};

}  // namespace corvid
