/*
 * Gives a point in world space, applying the object's transform unless useWorldSpace is set.
 */
#include "platform/render/line_renderer.h"

#include "platform/core/scene_object.h"

namespace corvid {

Vector3 LineRenderer::WorldPosition(int index) const {
  const Vector3 p = GetPosition(index);
  return useWorldSpace ? p : GetTransform()->TransformPoint(p);
}

}  // namespace corvid
