#pragma once
// Cameras: orthographic and perspective projection in the engine's frame
// (left-handed, y up; a camera looks along its local +z, up is its local
// +y), conversions between world, viewport (0..1, lower-left origin, z the
// distance along the view) and screen points (pixels of its target), the rays
// through screen points that touch input casts, and Render, which draws what
// the camera sees into its target texture through the software rasteriser.
//
// A camera's target is its RenderTexture when set (not owned), else the
// screen (Screen::width() x Screen::height()).
// Camera::main() is the first enabled camera on an active object tagged
// "MainCamera". Main thread only.
#include <functional>
#include <vector>

#include "platform/core/component.h"
#include "platform/math/color.h"
#include "platform/math/ray.h"
#include "platform/math/vector2.h"
#include "platform/math/vector3.h"
#include "platform/core/object.h"

namespace corvid {

class Rasterizer;
class RenderTexture;
class LineRenderer;
class SpriteRenderer;
class Tilemap;

class Camera : public Component {
 public:
  static Camera* main();
  // Every enabled camera on an active object, in the order they were created.
  static std::vector<Camera*> allCameras();

  bool orthographic = false;
  float orthographicSize = 5;  // half the view's height in world units
  float fieldOfView = 60;      // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  float depth = 0;
  int cullingMask = -1;  // bit per layer of the objects it draws
  Color backgroundColor{0.19f, 0.30f, 0.47f, 1};
  Handle<RenderTexture> targetTexture;

  int pixelWidth() const;
  int pixelHeight() const;
  float aspect() const { return float(pixelWidth()) / float(pixelHeight()); }

  Vector3 WorldToViewportPoint(Vector3 world) const;
  Vector3 ViewportToWorldPoint(Vector3 viewport) const;
  Vector3 WorldToScreenPoint(Vector3 world) const;
  Vector3 ScreenToWorldPoint(Vector3 screen) const;
  Vector3 ScreenToViewportPoint(Vector3 screen) const;
  Vector3 ViewportToScreenPoint(Vector3 viewport) const;
  // From the near plane through the point; orthographic rays all run along forward.
  Ray ViewportPointToRay(Vector3 viewport) const;
  Ray ScreenPointToRay(Vector3 screen) const;

  // Clears the target with backgroundColor and draws the active tile layers
  // sprites and lines in cullingMask (by sortingOrder, then hierarchy order), then
  // every render hook. False, drawing nothing, without a target texture.
  bool Render();

  // Lets other kinds of drawables (sprites, lines) take part in Render.
  // Returns an id for RemoveRenderHook.
  using RenderHook = std::function<void(const Camera&, Rasterizer&)>;
  static int AddRenderHook(RenderHook hook);
  static void RemoveRenderHook(int id);

  // The pixel position (y up) of a world point in this camera's target.
  Vector2 WorldToPixel(Vector3 world) const;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void DrawTilemap(const Tilemap& map, Rasterizer& r) const;
  void DrawSprite(const SpriteRenderer& sprite, Rasterizer& r) const;
  void DrawLine(const LineRenderer& line, Rasterizer& r) const;
};

}  // namespace corvid
