/*
 * Answers ray queries by walking the scene hierarchy depth first from the engine's roots and
 * handing each enabled collider on a masked layer to a callback. Raycast keeps one best hit and
 * narrows the search as it goes, while RaycastAll gathers hits and sorts them.
 */
#include "platform/physics/physics.h"

#include <algorithm>

#include "platform/core/engine_loop.h"
#include "platform/core/scene_object.h"

namespace corvid {

namespace {

template <class Fn>
void ForEachCollider(SceneObject* object, int mask, Fn&& fn) {
  // An inactive object ends the walk for its whole subtree, whereas a layer outside the mask skips
  // only the object's own colliders.
  if (!object->ActiveInHierarchy()) return;
  if (mask & (1 << object->Layer())) {
    for (const auto& c : object->Components())
      if (auto* collider = dynamic_cast<Collider*>(c.get()); collider && collider->Enabled()) fn(*collider);
  }
  for (Transform* child : object->GetTransform()->Children()) ForEachCollider(child->GetSceneObject(), mask, fn);
}

template <class Fn>
void ForEachColliderInScene(int mask, Fn&& fn) {
  EngineLoop* engine = EngineLoop::Current();
  if (!engine) return;
  for (SceneObject* root : engine->Roots()) ForEachCollider(root, mask, fn);
}

}  // namespace

bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, int layerMask) {
  bool found = false;
  ForEachColliderInScene(layerMask, [&](const Collider& c) {
    RaycastHit h;
    // After a first hit its distance limits the later casts; of equally distant hits the first one
    // stays.
    if (c.Raycast(ray, h, found ? hit.distance : maxDistance) && (!found || h.distance < hit.distance)) {
      hit = h;
      found = true;
    }
  });
  return found;
}

std::vector<RaycastHit> Physics::RaycastAll(const Ray& ray, float maxDistance, int layerMask) {
  std::vector<RaycastHit> hits;
  ForEachColliderInScene(layerMask, [&](const Collider& c) {
    RaycastHit h;
    if (c.Raycast(ray, h, maxDistance)) hits.push_back(h);
  });
  std::sort(hits.begin(), hits.end(), [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
  return hits;
}

}  // namespace corvid
