/*
 * Keeps the icons in drawing order, builds one mesh from the map background and the icon quads,
 * and draws it with a shader that picks its picture per quad. Changes to icons or material set
 * dirty flags, and LateUpdate rebuilds the mesh once for however many came before it. Draw uses
 * the last mesh built but reads the material and atlas afresh. Each vertex carries a second
 * coordinate that tells the shader whether it belongs to the map or to an icon.
 */
#include "world/mini_map_image.h"

#include <algorithm>

#include "platform/render/rasterizer.h"
#include "platform/core/scene_object.h"
#include "platform/render/texture2d.h"
#include "platform/ui/rect_transform.h"

namespace corvid {

void MiniMapImage::Awake() {
  // MiniMap creates the same material when it needs one first, so an existing one is kept along
  // with its texture and offsets.
  if (!material) material = Material::Create("UI/MiniMap");
}

void MiniMapImage::LateUpdate() {
  if (vertices_dirty_ || material_dirty_) UpdateGeometry();
}

void MiniMapImage::AddIcon(const std::string& key, std::shared_ptr<Icon> icon) {
  std::lock_guard<std::mutex> hold(lock_);
  // A known key keeps its first Icon. Refreshes still show because MiniMap changes that shared
  // object in place; a different object under the same key would be dropped.
  if (index_.count(key)) return;
  index_.emplace(key, order_.size());
  order_.emplace_back(key, std::move(icon));
}

void MiniMapImage::RemoveIcon(const std::string& key) {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = index_.find(key);
  if (it == index_.end()) return;
  const size_t at = it->second;
  index_.erase(it);
  order_.erase(order_.begin() + long(at));
  // Everything behind the gap has moved down one place, so its stored index must follow: removing
  // a from a, b, c leaves b at 0 and c at 1.
  for (size_t i = at; i < order_.size(); ++i) index_[order_[i].first] = i;
}

Vector2 MiniMapImage::RectSize() const {
  if (const RectTransform* rt = GetComponent<RectTransform>()) {
    const Rect r = rt->rect();
    return {r.width, r.height};
  }
  return {100, 100};
}

const Texture2D* MiniMapImage::Atlas() const { return sprite ? sprite->texture().get() : nullptr; }

void MiniMapImage::UpdateGeometry() {
  OnPopulateMesh(mesh_);
  vertices_dirty_ = material_dirty_ = false;
}

void MiniMapImage::AddQuad(VertexHelper& vh, const Vector2 (&corners)[4], const Vector2 (&atlas)[4], bool icon,
                           Vector2 size) const {
  const Color32 c = Color32::FromColor(color);
  UIVertex q[4];
  for (int i = 0; i < 4; ++i) {
    const Vector2 p = corners[i];
    // From 0..1 to units around the rectangle's centre: 0.25 on a width of 200 becomes -50.
    q[i].position = Vector3((p.x - 0.5f) * size.x, (p.y - 0.5f) * size.y, 0);
    q[i].color = c;
    q[i].uv0 = Vector4(p.x, p.y, 0, 0);
    // Atlas coordinates are squeezed into 0.5..1 so that zero can mean the map: 0.5 in the atlas
    // is stored as 0.75, and the shader undoes this.
    q[i].uv1 = icon ? Vector4(0.5f + 0.5f * atlas[i].x, 0.5f + 0.5f * atlas[i].y, 0, 0) : Vector4(0, 0, 0, 0);
  }
  vh.AddUIVertexQuad(q);
}

void MiniMapImage::OnPopulateMesh(VertexHelper& vh) const {
  vh.Clear();
  const Vector2 size = RectSize();
  static const Vector2 kBackground[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  static const Vector2 kNone[4] = {};
  // The background goes in first so that the icons lie over it, in the order they were added.
  AddQuad(vh, kBackground, kNone, false, size);
  std::lock_guard<std::mutex> hold(lock_);
  for (const auto& [key, icon] : order_) {
    const Vector2 c = icon->PosCenter;
    // Only the centre decides. An icon centred just inside the edge keeps its whole quad, even the
    // part that reaches past the rectangle.
    if (c.x < 0 || c.x > 1 || c.y < 0 || c.y > 1) continue;
    const Vector2 lb = icon->UVLeftBottom, wl = icon->UVWidthLength;
    const Vector2 corners[4] = {icon->LBPos, icon->LTPos, icon->RTPos, icon->RBPos};
    // Same corner order as the line above: left bottom, left top, right top, right bottom.
    const Vector2 atlas[4] = {lb, {lb.x, lb.y + wl.y}, lb + wl, {lb.x + wl.x, lb.y}};
    AddQuad(vh, corners, atlas, true, size);
  }
}

namespace {
// The mini-map material: the map picture through _MainTex_ST where the second
// coordinate is zero, the atlas cell where it is at least 0.5; both times the
// vertex colour. Bytes out, so that a white graphic copies texels as they are.
struct MiniMapShader {
  // Null means no picture and samples as opaque white, which turns icons into plain squares in the
  // graphic's colour.
  const Image* map;
  const Image* atlas;
  Vector4 st;
  bool white;
  Color32 operator()(const Varyings& v) const {
    const uint8_t* t;
    static const uint8_t kWhite[4] = {255, 255, 255, 255};
    if (v.uv1.x >= 0.5f || v.uv1.y >= 0.5f) {
      t = atlas ? TexelNearest(*atlas, (v.uv1.x - 0.5f) * 2, (v.uv1.y - 0.5f) * 2) : kWhite;
    } else {
      t = map ? TexelNearest(*map, v.uv0.x * st.x + st.z, v.uv0.y * st.y + st.w) : kWhite;
    }
    if (white) return Color32(t[0], t[1], t[2], t[3]);
    // Adding 0.5 rounds to nearest, as the cast alone would cut off: 255 at 0.5 gives 128.
    auto mul = [](uint8_t b, float f) { return uint8_t(Saturate(f) * float(b) + 0.5f); };
    return Color32(mul(t[0], v.color.r), mul(t[1], v.color.g), mul(t[2], v.color.b), mul(t[3], v.color.a));
  }
  // The usual case, a white graphic on an upright rectangle, walks one texel
  // row per span; anything else goes pixel by pixel through the above.
  void Span(uint8_t* row, int x, int count, const float* at, const float* step) const {
    // The eight interpolated values are uv0 x and y, uv1 x and y, then red, green, blue and alpha;
    // step holds their change per pixel. The first pixel decides map or atlas for the whole span.
    const bool icon = at[2] >= 0.5f || at[3] >= 0.5f;
    const Image* tex = icon ? atlas : map;
    float u, du, v, dv;
    if (icon) {
      u = (at[2] - 0.5f) * 2, du = step[2] * 2, v = (at[3] - 0.5f) * 2, dv = step[3] * 2;
    } else {
      u = at[0] * st.x + st.z, du = step[0] * st.x, v = at[1] * st.y + st.w, dv = step[1] * st.y;
    }
    // A nonzero dv means the span crosses texel rows, so the single row fetched below would not
    // do.
    if (!white || !tex || tex->Empty() || dv != 0) {
      Varyings in;
      float cur[8];
      std::copy(at, at + 8, cur);
      for (int i = 0; i < count; ++i) {
        in.uv0 = Vector4(cur[0], cur[1], 0, 0);
        in.uv1 = Vector4(cur[2], cur[3], 0, 0);
        in.color = Color(cur[4], cur[5], cur[6], cur[7]);
        const Color32 c = (*this)(in);
        uint8_t* d = row + size_t(x + i) * 4;
        // Opaque pixels overwrite, fully transparent ones leave the target as it is, and only
        // those between pay for blending.
        if (c.a == 255) {
          d[0] = c.r, d[1] = c.g, d[2] = c.b, d[3] = 255;
        } else if (c.a > 0) {
          Rasterizer::BlendOver(d, c.ToColor());
        }
        for (int k = 0; k < 8; ++k) cur[k] += step[k];
      }
      return;
    }
    const uint8_t* texels = TexelNearest(*tex, 0, v);
    const float w = float(tex->width), last = float(tex->width - 1);
    uint8_t* d = row + size_t(x) * 4;
    for (int i = 0; i < count; ++i, u += du, d += 4) {
      // The clamp keeps the column inside the row: u = 1 on a width of 256 gives 256, which is
      // held to 255.
      const uint8_t* t = texels + size_t(int(std::min(last, std::max(0.0f, u * w)))) * 4;
      if (t[3] == 255) {
        d[0] = t[0], d[1] = t[1], d[2] = t[2], d[3] = 255;
      } else if (t[3] > 0) {
        Rasterizer::BlendOver(d, Color32(t[0], t[1], t[2], t[3]).ToColor());
      }
    }
  }
};
}  // namespace

void MiniMapImage::Draw(Rasterizer& r, const Rect& pixels) const {
  const Vector2 size = RectSize();
  // The starting scale of 1 and offset of 0 show the entire picture when the material has no
  // _MainTex_ST.
  MiniMapShader shader{nullptr, nullptr, Vector4(1, 1, 0, 0), Color32::FromColor(color) == Color32(255, 255, 255, 255)};
  if (material) {
    if (const Texture2D* map = material->GetTexture("_MainTex"); map && !map->Pixels().Empty()) shader.map = &map->Pixels();
    if (material->HasProperty("_MainTex_ST")) shader.st = material->GetVector("_MainTex_ST");
  }
  if (const Texture2D* atlas = Atlas(); atlas && !atlas->Pixels().Empty()) shader.atlas = &atlas->Pixels();
  // Mesh positions are relative to the rectangle's centre.
  r.DrawMesh(mesh_, Rasterizer::RectToPixels(Rect(-size.x / 2, -size.y / 2, size.x, size.y), pixels), shader);
}

}  // namespace corvid
