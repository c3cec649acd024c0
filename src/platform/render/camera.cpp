/*
 * Projects points between world, viewport and screen, and draws tiles, sprites and lines into a
 * camera's render texture. Enabled cameras add themselves to one shared list, which main and
 * allCameras read. The screen conversions are built on the viewport ones, and drawing goes through
 * WorldToPixel, so a change to WorldToViewportPoint moves everything drawn and must be matched in
 * ViewportToWorldPoint, on which the rays rest. Render hooks are shared by all cameras.
 */
#include "platform/render/camera.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/core/engine_loop.h"
#include "platform/input/input.h"
#include "platform/render/line_renderer.h"
#include "platform/math/mathf.h"
#include "platform/math/quaternion.h"
#include "platform/render/rasterizer.h"
#include "platform/core/scene_object.h"
#include "platform/render/sprite_renderer.h"
#include "platform/render/texture2d.h"
#include "platform/render/tilemap.h"

namespace corvid {

namespace {
// A static inside a function is built at first use, so it is ready however early a caller comes.
std::vector<Camera*>& LiveCameras() {
  static std::vector<Camera*> cameras;
  return cameras;
}
std::map<int, Camera::RenderHook>& Hooks() {
  static std::map<int, Camera::RenderHook> hooks;
  return hooks;
}
}  // namespace

void Camera::OnEnable() { LiveCameras().push_back(this); }
void Camera::OnDisable() { std::erase(LiveCameras(), this); }

Camera* Camera::main() {
  for (Camera* c : LiveCameras())
    if (c->GetSceneObject()->CompareTag("MainCamera")) return c;
  return nullptr;
}

// Returns a copy, so enabling or disabling cameras while going through it does not disturb the
// loop.
std::vector<Camera*> Camera::allCameras() { return LiveCameras(); }

int Camera::pixelWidth() const { return targetTexture ? targetTexture->Width() : Screen::width(); }
int Camera::pixelHeight() const { return targetTexture ? targetTexture->Height() : Screen::height(); }

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
  const Transform* t = GetTransform();
  // Taking off the position and undoing the rotation gives camera space, with z as depth; the
  // transform's scale plays no part.
  const Vector3 v = Quaternion::Inverse(t->Rotation()) * (world - t->Position());
  float x, y;
  if (orthographic) {
    x = v.x / (orthographicSize * aspect());
    y = v.y / orthographicSize;
  } else {
    const float tan_half = std::tan(fieldOfView * 0.5f * Mathf::Deg2Rad);
    // A point at the eye's depth has no place on the view; it maps to the centre.
    const float z = v.z != 0 ? v.z : 1e-6f;
    x = v.x / (z * tan_half * aspect());
    y = v.y / (z * tan_half);
  }
  // The view spans -1 to 1 and is moved to 0 to 1. With orthographicSize 5, a point 5 above the
  // axis has y = 1 and maps to 1, one on the axis to 0.5. Nothing is clamped, and z is negative
  // behind the camera.
  return {(x + 1) * 0.5f, (y + 1) * 0.5f, v.z};
}

Vector3 Camera::ViewportToWorldPoint(Vector3 vp) const {
  const float nx = vp.x * 2 - 1, ny = vp.y * 2 - 1;
  Vector3 v;
  if (orthographic) {
    v = {nx * orthographicSize * aspect(), ny * orthographicSize, vp.z};
  } else {
    const float tan_half = std::tan(fieldOfView * 0.5f * Mathf::Deg2Rad);
    // The view widens with depth, so vp.z must hold a real distance: at 0 every point falls on the
    // camera itself.
    v = {nx * vp.z * tan_half * aspect(), ny * vp.z * tan_half, vp.z};
  }
  const Transform* t = GetTransform();
  return t->Position() + t->Rotation() * v;
}

Vector3 Camera::ScreenToViewportPoint(Vector3 s) const {
  return {s.x / float(pixelWidth()), s.y / float(pixelHeight()), s.z};
}
Vector3 Camera::ViewportToScreenPoint(Vector3 vp) const {
  return {vp.x * float(pixelWidth()), vp.y * float(pixelHeight()), vp.z};
}
Vector3 Camera::WorldToScreenPoint(Vector3 world) const { return ViewportToScreenPoint(WorldToViewportPoint(world)); }
Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const { return ViewportToWorldPoint(ScreenToViewportPoint(screen)); }

Ray Camera::ViewportPointToRay(Vector3 vp) const {
  const Vector3 origin = ViewportToWorldPoint(Vector3(vp.x, vp.y, nearClipPlane));
  if (orthographic) return Ray(origin, GetTransform()->Forward());
  // The direction runs from the eye through the near-plane point, which needs a nonzero
  // nearClipPlane to keep the two apart.
  return Ray(origin, origin - GetTransform()->Position());
}

Ray Camera::ScreenPointToRay(Vector3 screen) const { return ViewportPointToRay(ScreenToViewportPoint(screen)); }

Vector2 Camera::WorldToPixel(Vector3 world) const {
  const Vector3 s = WorldToScreenPoint(world);
  return {s.x, s.y};
}

int Camera::AddRenderHook(RenderHook hook) {
  static int next = 0;
  // Ids start at 1 and are not reused. The map is ordered by id, so hooks run in the order they
  // were added.
  Hooks()[++next] = std::move(hook);
  return next;
}
void Camera::RemoveRenderHook(int id) { Hooks().erase(id); }

void Camera::DrawTilemap(const Tilemap& map, Rasterizer& r) const {
  const Vector3 size = map.CellSize();
  // A cell size of zero counts as 1, so tiles do not collapse onto one line.
  const float sx = size.x != 0 ? size.x : 1, sy = size.y != 0 ? size.y : 1;
  map.ForEachTile([&](Vector3Int cell, const Tile& tile) {
    const Vector3 lb = map.GetTransform()->TransformPoint(Vector3(cell.x * sx, cell.y * sy, 0));
    const Vector3 rt = map.GetTransform()->TransformPoint(Vector3((cell.x + 1) * sx, (cell.y + 1) * sy, 0));
    const Vector2 a = WorldToPixel(lb), b = WorldToPixel(rt);
    // Projection can swap the two corners, for example on a mirrored map, so the rectangle is
    // rebuilt from their minimum and maximum.
    const Rect rect = Rect::MinMaxRect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
    const Color tint(tile.color.r * map.color.r, tile.color.g * map.color.g, tile.color.b * map.color.b,
                     tile.color.a * map.color.a);
    if (tile.sprite && !tile.sprite->Pixels().Empty()) r.DrawImage(rect, tile.sprite->Pixels(), tint);
    else r.FillRect(rect, tint);
  });
}

void Camera::DrawSprite(const SpriteRenderer& s, Rasterizer& r) const {
  const Transform* t = s.GetTransform();
  const Vector3 scale = t->LossyScale();
  // The half extents are laid along the world axes, so the object's scale counts but its rotation
  // does not turn the sprite.
  const float hx = s.size.x * 0.5f * scale.x, hy = s.size.y * 0.5f * scale.y;
  const Vector3 c = t->Position();
  const Vector2 a = WorldToPixel(c + Vector3(-hx, -hy, 0)), b = WorldToPixel(c + Vector3(hx, hy, 0));
  const Rect rect = Rect::MinMaxRect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
  if (s.sprite && !s.sprite->Pixels().Empty()) r.DrawImage(rect, s.sprite->Pixels(), s.color);
  else r.FillRect(rect, s.color);
}

void Camera::DrawLine(const LineRenderer& line, Rasterizer& r) const {
  // The width in pixels, measured at the first point.
  const int n = line.positionCount();
  if (n < 2) return;
  const Vector3 p0 = line.WorldPosition(0);
  // A step of one width along the camera's right is projected and measured. In perspective the
  // whole line therefore takes the thickness of its first point, and never less than one pixel.
  const float px = (WorldToPixel(p0 + GetTransform()->Right() * line.width) - WorldToPixel(p0)).magnitude();
  for (int i = 0; i + 1 < n; ++i)
    r.DrawLine(WorldToPixel(line.WorldPosition(i)), WorldToPixel(line.WorldPosition(i + 1)), std::max(px, 1.0f),
               line.color);
}

bool Camera::Render() {
  RenderTexture* target = targetTexture.Get();
  if (!target) return false;
  Rasterizer r(target->Target());
  r.Clear(Color32::FromColor(backgroundColor));
  if (EngineLoop* engine = EngineLoop::Current()) {
    // Tile layers and sprites in one back-to-front order.
    struct Item {
      int order;
      const Tilemap* map;
      const SpriteRenderer* sprite;
      const LineRenderer* line;
    };
    std::vector<Item> items;
    auto visible = [&](const Component* c) {
      // The & 31 keeps the shift within the bits of an int.
      return c->IsActiveAndEnabled() && (cullingMask & (1 << (c->GetSceneObject()->Layer() & 31)));
    };
    for (SceneObject* root : engine->Roots()) {
      for (Tilemap* m : root->GetComponentsInChildren<Tilemap>())
        if (visible(m)) items.push_back({m->sortingOrder, m, nullptr, nullptr});
      for (SpriteRenderer* s : root->GetComponentsInChildren<SpriteRenderer>())
        if (visible(s)) items.push_back({s->sortingOrder, nullptr, s, nullptr});
      for (LineRenderer* l : root->GetComponentsInChildren<LineRenderer>())
        if (visible(l)) items.push_back({l->sortingOrder, nullptr, nullptr, l});
    }
    // The sort is stable, so equal orders keep the order of collection: root by root, and within a
    // root tilemaps, then sprites, then lines.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.order < b.order; });
    for (const Item& item : items) {
      if (item.map) DrawTilemap(*item.map, r);
      else if (item.sprite) DrawSprite(*item.sprite, r);
      else DrawLine(*item.line, r);
    }
  }
  // Hooks draw on top and run even without an engine. A hook must not remove itself here, as that
  // would invalidate the loop's iterator.
  for (auto& [id, hook] : Hooks()) hook(*this, r);
  return true;
}

}  // namespace corvid
