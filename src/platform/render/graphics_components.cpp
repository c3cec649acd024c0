/*
 * Binds component types and their fields to the names used for them in data. Plain members are
 * bound by pointer; the two that need their own reading, the virtual camera's priority and the
 * noise profile, get a function that takes the JSON value.
 */
#include "platform/render/camera.h"
#include "platform/core/component_registry.h"
#include "platform/render/line_renderer.h"
#include "platform/platform_components.h"
#include "platform/physics/rigidbody2d.h"
#include "platform/render/sprite_renderer.h"
#include "platform/render/tilemap.h"
#include "platform/render/virtual_camera.h"

namespace corvid {

void RegisterGraphicsComponents(ComponentRegistry& registry) {
  // The strings are the names that data refers to, independent of the C++ members: a member can be
  // renamed freely while its string stays the same.
  registry.Register<Camera>("Camera")
      .Field("orthographic", &Camera::orthographic)
      .Field("orthographicSize", &Camera::orthographicSize)
      .Field("fieldOfView", &Camera::fieldOfView)
      .Field("nearClipPlane", &Camera::nearClipPlane)
      .Field("farClipPlane", &Camera::farClipPlane)
      .Field("depth", &Camera::depth)
      .Field("cullingMask", &Camera::cullingMask)
      .Field("backgroundColor", &Camera::backgroundColor);
  registry.Register<Grid>("Grid").Field("cellSize", &Grid::cellSize);
  registry.Register<Tilemap>("Tilemap").Field("color", &Tilemap::color).Field("sortingOrder", &Tilemap::sortingOrder);
  registry.Register<SpriteRenderer>("SpriteRenderer")
      .Field("color", &SpriteRenderer::color)
      .Field("size", &SpriteRenderer::size)
      .Field("sortingOrder", &SpriteRenderer::sortingOrder);
  registry.Register<LineRenderer>("LineRenderer")
      .Field("useWorldSpace", &LineRenderer::useWorldSpace)
      .Field("width", &LineRenderer::width)
      .Field("color", &LineRenderer::color)
      .Field("sortingOrder", &LineRenderer::sortingOrder);
  // Registered without fields, so only the type's name is known here; the same goes for
  // TargetGroup and Rigidbody2D below.
  registry.Register<CameraBrain>("CameraBrain");
  registry.Register<VirtualCamera>("VirtualCamera")
      .Custom("m_Priority", [](VirtualCamera& c, JsonView v, FieldContext& ctx) { detail::ReadField(c.m_Priority, v, ctx); })
      .Field("follow", &VirtualCamera::follow)
      .Field("followOffset", &VirtualCamera::followOffset)
      .Field("fieldOfView", &VirtualCamera::fieldOfView)
      .Field("orthographicSize", &VirtualCamera::orthographicSize);
  registry.Register<CameraOffset>("CameraOffset").Field("m_Offset", &CameraOffset::m_Offset);
  registry.Register<NoisePerlin>("NoisePerlin")
      .Field("m_AmplitudeGain", &NoisePerlin::m_AmplitudeGain)
      .Field("m_FrequencyGain", &NoisePerlin::m_FrequencyGain)
      .Custom("m_NoiseProfile", [](NoisePerlin& n, JsonView v, FieldContext& ctx) {
        // An explicit null removes the profile.
        if (v.IsNull()) return n.m_NoiseProfile.reset();
        // The values are read into new settings, not into the current ones. Anything else holding
        // the old profile keeps it unchanged, and a key that is absent leaves the default of
        // NoiseSettings, not the earlier profile's value.
        auto p = std::make_shared<NoiseSettings>();
        if (!v.IsObject()) ctx.Fail("expected {\"amplitude\": [x, y, z], \"frequency\": [x, y, z]}");
        if (JsonView a = v.Find("amplitude")) detail::ReadField(p->amplitude, a, ctx);
        if (JsonView f = v.Find("frequency")) detail::ReadField(p->frequency, f, ctx);
        // Swapped in last, once both vectors have been read.
        n.m_NoiseProfile = std::move(p);
      });
  registry.Register<TargetGroup>("TargetGroup");
  registry.Register<Rigidbody2D>("Rigidbody2D");

}

}  // namespace corvid
