#pragma once
// The software rasteriser: how pictures are made here (mini-maps, map
// previews, camera captures, UI snapshots). It draws into an RGBA Image with
// source-over blending. Coordinates are pixels with (0, 0) at the lower-left
// corner of the picture and y up, as screen points are; pixel (x, y) is
// covered when its centre (x + 0.5, y + 0.5) is inside a shape, with the
// top-left rule on shared edges so that the two triangles of a quad never
// blend one pixel twice. Everything is clipped to the picture and to the
// clip rectangle. Main thread or any one thread per target.
//
// Triangles take a pixel shader (any callable Color(const Varyings&), or
// Color32(const Varyings&) to hand over bytes) as a template argument, so
// per-pixel work is inlined. A shader with
//   void Span(uint8_t* row, int x, int count, const float* at, const float* step)
// draws whole row spans itself (opaque writes; `at` and `step` hold uv0.xy,
// uv1.xy and the colour's rgba at the first pixel and per pixel along x): TextureShader and
// ColorShader cover textures with vertex colours; a material's own look (the
// mini-map's two coordinates) is a small functor of its owner.
//
// DrawList collects UI draws with their sorting (layer, order) and replays
// them back to front, ties in the order they were added; a canvas adds its
// rectangles, images, label boxes and glyph masks there and flushes once.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <span>
#include <type_traits>
#include <vector>

#include "platform/render/image.h"
#include "platform/math/color.h"
#include "platform/math/matrix4x4.h"
#include "platform/math/rect.h"
#include "platform/math/vector2.h"
#include "platform/math/vector4.h"
#include "platform/render/mesh.h"

namespace corvid {

// What a pixel shader receives: the vertex values interpolated at the pixel
// (x and y of the coordinates and the colour; z and w are the first vertex's).
struct Varyings {
  Vector4 uv0;
  Vector4 uv1;
  Color color;
};

enum class TextureWrap : uint8_t { Clamp, Repeat };

// min/max rather than std::clamp: branch-free on floats (and NaN goes to 0).
inline float Saturate(float v) { return std::min(1.0f, std::max(0.0f, v)); }

// The texel's bytes at (u, v), clamped to the edges; the image must not be empty.
inline const uint8_t* TexelNearest(const Image& image, float u, float v) {
  const int x = int(std::min(float(image.width - 1), std::max(0.0f, u * float(image.width))));
  const int y = int(std::min(float(image.height - 1), std::max(0.0f, (1.0f - v) * float(image.height))));
  return image.Row(y) + size_t(x) * 4;
}

// Nearest texel at (u, v) in 0..1, v = 0 the bottom row. An empty image samples as clear.
inline Color SampleNearest(const Image& image, float u, float v, TextureWrap wrap = TextureWrap::Clamp) {
  if (image.Empty()) return Color(0, 0, 0, 0);
  if (wrap == TextureWrap::Repeat) {
    u -= std::floor(u);
    v -= std::floor(v);
  }
  // Truncation is floor for the values that survive the clamp; NaN lands on 0.
  const int x = int(std::min(float(image.width - 1), std::max(0.0f, u * float(image.width))));
  const int y = int(std::min(float(image.height - 1), std::max(0.0f, (1.0f - v) * float(image.height))));
  const uint8_t* p = image.Row(y) + size_t(x) * 4;
  constexpr float k = 1.0f / 255.0f;
  return Color(p[0] * k, p[1] * k, p[2] * k, p[3] * k);
}

// A texture (uv0) multiplied by the vertex colour.
struct TextureShader {
  const Image* texture = nullptr;
  TextureWrap wrap = TextureWrap::Clamp;
  Color operator()(const Varyings& v) const {
    Color t = texture ? SampleNearest(*texture, v.uv0.x, v.uv0.y, wrap) : Color(1, 1, 1, 1);
    return Color(t.r * v.color.r, t.g * v.color.g, t.b * v.color.b, t.a * v.color.a);
  }
};

struct ColorShader {
  Color operator()(const Varyings& v) const { return v.color; }
};

// Integer pixel rectangle, max exclusive.
struct PixelBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool Empty() const { return x1 <= x0 || y1 <= y0; }
};

class Rasterizer {
 public:
  explicit Rasterizer(Image& target) : target_(&target) { ResetClip(); }

  Image& Target() { return *target_; }
  int Width() const { return target_->width; }
  int Height() const { return target_->height; }

  // Draws only inside `clip` (pixels, y up) from now on, within the picture.
  void SetClip(const Rect& clip);
  void ResetClip();

  void Clear(Color32 color) { target_->Fill(color); }
  // Source-over blend of one pixel (y up); outside the clip nothing.
  void BlendPixel(int x, int y, Color c);
  // Source-over of `c` onto the RGBA bytes at `d` (for span shaders).
  static void BlendOver(uint8_t* d, Color c);
  void FillRect(const Rect& rect, Color color);
  // A frame of `thickness` pixels drawn inside `rect`.
  void StrokeRect(const Rect& rect, Color color, float thickness = 1);
  // `uv` picks the part of the texture (0..1, v up) stretched over `rect`.
  void DrawImage(const Rect& rect, const Image& texture, Color tint = Color(1, 1, 1, 1),
                 const Rect& uv = Rect(0, 0, 1, 1));
  // A segment `width` pixels wide (a quad along it).
  void DrawLine(Vector2 from, Vector2 to, float width, Color color);
  // A coverage mask (one byte a pixel, rows top to bottom, as glyph bitmaps
  // come) whose top-left pixel lands at (x, top_y); each pixel blends `color`
  // with its alpha scaled by the coverage.
  void DrawAlphaMask(const uint8_t* mask, int width, int height, int stride, int x, int top_y, Color color);

  // Triangles of `vertices` by `indices` (three a triangle), positions mapped
  // to pixels by `to_pixels` (x and y of MultiplyPoint3x4 are used).
  template <class Shader>
  void DrawTriangles(std::span<const UIVertex> vertices, std::span<const uint32_t> indices,
                     const Matrix4x4& to_pixels, const Shader& shader);
  template <class Shader>
  void DrawMesh(const VertexHelper& vh, const Matrix4x4& to_pixels, const Shader& shader) {
    DrawTriangles(vh.Vertices(), vh.Indices(), to_pixels, shader);
  }

  // A matrix that maps the rectangle `from` (in any units) onto the pixel rectangle `to`.
  static Matrix4x4 RectToPixels(const Rect& from, const Rect& to);

 private:
  template <class Shader>
  void FillTriangle(const UIVertex& a, Vector2 pa, const UIVertex& b, Vector2 pb, const UIVertex& c, Vector2 pc,
                    const Shader& shader);
  // The pixels x .. x + count - 1 of row y, the values starting at `cur` and
  // moving by `dx` a pixel.
  template <class Shader>
  void ShadeSpan(uint8_t* row, int y, int x, int count, float* cur, const float* dx, Varyings& in,
                 const Shader& shader);

  Image* target_;
  PixelBox clip_;
};

// Draws with their sorting, back to front. Hold one per picture; Clear keeps capacity.
class DrawList {
 public:
  using Draw = std::function<void(Rasterizer&)>;
  // Lower layers first, then lower orders; equal keys in the order added.
  void Add(int sorting_layer, int sorting_order, Draw draw);
  void AddRect(int layer, int order, const Rect& rect, Color color);
  void AddImage(int layer, int order, const Rect& rect, const Image* texture, Color tint = Color(1, 1, 1, 1),
                const Rect& uv = Rect(0, 0, 1, 1));
  // A label's box: a filled rectangle with a one-pixel frame (text goes over it).
  void AddLabelBox(int layer, int order, const Rect& rect, Color fill, Color frame);
  size_t Size() const { return items_.size(); }
  void Flush(Rasterizer& r);  // draws and empties the list
  void Clear() { items_.clear(); }

 private:
  struct Item {
    int layer, order;
    size_t sequence;
    Draw draw;
  };
  std::vector<Item> items_;
};

// ---- implementation of the templates ----

namespace raster_detail {
// Positions snap to 1/256 pixel so that edge functions are exact integers:
// the two triangles of a shared edge then agree on every pixel.
constexpr int kSubBits = 8;
constexpr float kSub = 256.0f;
constexpr float kLimit = float(1 << 20);  // pixels; beyond, a vertex is clamped
struct Fixed {
  int64_t x, y;
};
inline Fixed ToFixed(Vector2 p) {
  auto q = [](float v) { return int64_t(std::lround(std::clamp(v, -kLimit, kLimit) * kSub)); };
  return {q(p.x), q(p.y)};
}
inline int64_t Edge(Fixed a, Fixed b, Fixed p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }
// Antisymmetric: of a->b and b->a exactly one owns the points on the edge.
inline bool Owns(Fixed a, Fixed b) { return (a.y == b.y && b.x < a.x) || b.y < a.y; }
// Narrows [lo, hi] (pixels from the row's first) to where every edge holds:
// w + bias + step * k >= 0. Empty when lo > hi.
inline void NarrowSpan(const int64_t w[3], const int64_t step_x[3], const int64_t bias[3], int64_t& lo, int64_t& hi) {
  for (int i = 0; i < 3; ++i) {
    const int64_t c = w[i] + bias[i];
    const int64_t s = step_x[i];
    if (s == 0) {
      if (c < 0) hi = -1;
    } else if (s > 0) {
      if (c < 0) lo = std::max(lo, (-c + s - 1) / s);
    } else {
      if (c < 0) hi = -1;
      else hi = std::min(hi, c / -s);
    }
  }
}
}  // namespace raster_detail

template <class Shader>
void Rasterizer::DrawTriangles(std::span<const UIVertex> vertices, std::span<const uint32_t> indices,
                               const Matrix4x4& to_pixels, const Shader& shader) {
  for (size_t i = 0; i + 2 < indices.size(); i += 3) {
    const uint32_t ia = indices[i], ib = indices[i + 1], ic = indices[i + 2];
    if (ia >= vertices.size() || ib >= vertices.size() || ic >= vertices.size()) continue;
    const Vector3 a = to_pixels.MultiplyPoint3x4(vertices[ia].position);
    const Vector3 b = to_pixels.MultiplyPoint3x4(vertices[ib].position);
    const Vector3 c = to_pixels.MultiplyPoint3x4(vertices[ic].position);
    FillTriangle(vertices[ia], {a.x, a.y}, vertices[ib], {b.x, b.y}, vertices[ic], {c.x, c.y}, shader);
  }
}

template <class Shader>
void Rasterizer::FillTriangle(const UIVertex& va, Vector2 pa, const UIVertex& vb, Vector2 pb, const UIVertex& vc,
                              Vector2 pc, const Shader& shader) {
  using namespace raster_detail;
  if (!std::isfinite(pa.x) || !std::isfinite(pa.y) || !std::isfinite(pb.x) || !std::isfinite(pb.y) ||
      !std::isfinite(pc.x) || !std::isfinite(pc.y))
    return;
  const UIVertex* v[3] = {&va, &vb, &vc};
  Fixed p[3] = {ToFixed(pa), ToFixed(pb), ToFixed(pc)};
  int64_t area = Edge(p[0], p[1], p[2]);
  if (area == 0) return;
  if (area < 0) {  // make it counter-clockwise
    std::swap(v[1], v[2]);
    std::swap(p[1], p[2]);
    area = -area;
  }
  const int64_t minx = std::min({p[0].x, p[1].x, p[2].x}), maxx = std::max({p[0].x, p[1].x, p[2].x});
  const int64_t miny = std::min({p[0].y, p[1].y, p[2].y}), maxy = std::max({p[0].y, p[1].y, p[2].y});
  const int x0 = int(std::max<int64_t>(clip_.x0, minx >> kSubBits));
  const int x1 = int(std::min<int64_t>(clip_.x1, (maxx >> kSubBits) + 1));
  const int y0 = int(std::max<int64_t>(clip_.y0, miny >> kSubBits));
  const int y1 = int(std::min<int64_t>(clip_.y1, (maxy >> kSubBits) + 1));
  if (x0 >= x1 || y0 >= y1) return;

  // Edge i is opposite vertex i; its value, over the area, is vertex i's weight.
  const Fixed from[3] = {p[1], p[2], p[0]}, to[3] = {p[2], p[0], p[1]};
  int64_t step_x[3], bias[3];
  for (int i = 0; i < 3; ++i) {
    step_x[i] = -(to[i].y - from[i].y) * (int64_t(1) << kSubBits);
    bias[i] = Owns(from[i], to[i]) ? 0 : -1;
  }
  // The interpolated values as one array, with their change per pixel along
  // x, so that a pixel costs additions rather than three products each.
  constexpr int kN = 8;
  float attr[3][kN];
  for (int i = 0; i < 3; ++i) {
    const UIVertex& vx = *v[i];
    const Color c = vx.color.ToColor();
    const float a[kN] = {vx.uv0.x, vx.uv0.y, vx.uv1.x, vx.uv1.y, c.r, c.g, c.b, c.a};
    std::copy(a, a + kN, attr[i]);
  }
  Varyings in;
  in.uv0.z = va.uv0.z, in.uv0.w = va.uv0.w, in.uv1.z = va.uv1.z, in.uv1.w = va.uv1.w;
  const double inv = 1.0 / double(area);
  float dx[kN];
  for (int k = 0; k < kN; ++k)
    dx[k] = float((double(step_x[0]) * attr[0][k] + double(step_x[1]) * attr[1][k] + double(step_x[2]) * attr[2][k]) * inv);

  for (int y = y0; y < y1; ++y) {
    const Fixed start{(int64_t(x0) << kSubBits) + (1 << (kSubBits - 1)), (int64_t(y) << kSubBits) + (1 << (kSubBits - 1))};
    // The span of the row where every edge holds: w + bias >= 0 along x.
    int64_t lo = 0, hi = int64_t(x1 - x0) - 1;
    int64_t w[3];
    for (int i = 0; i < 3; ++i) w[i] = Edge(from[i], to[i], start);
    NarrowSpan(w, step_x, bias, lo, hi);
    if (lo > hi) continue;
    float cur[kN];
    {
      const double l0 = double(w[0] + step_x[0] * lo) * inv, l1 = double(w[1] + step_x[1] * lo) * inv,
                   l2 = double(w[2] + step_x[2] * lo) * inv;
      for (int k = 0; k < kN; ++k) cur[k] = float(l0 * attr[0][k] + l1 * attr[1][k] + l2 * attr[2][k]);
    }
    uint8_t* row = target_->Row(target_->height - 1 - y);
    if constexpr (requires { shader.Span(row, 0, 0, cur, dx); }) {
      // The shader takes the whole span: the values at its first pixel and their step.
      shader.Span(row, x0 + int(lo), int(hi - lo + 1), cur, dx);
      continue;
    }
    ShadeSpan(row, y, x0 + int(lo), int(hi - lo + 1), cur, dx, in, shader);
  }
}

template <class Shader>
void Rasterizer::ShadeSpan(uint8_t* row, int y, int x0, int count, float* cur, const float* dx, Varyings& in,
                           const Shader& shader) {
  using namespace raster_detail;
  constexpr int kN = 8;
  for (int x = x0; x < x0 + count; ++x) {
    in.uv0.x = cur[0], in.uv0.y = cur[1], in.uv1.x = cur[2], in.uv1.y = cur[3];
    in.color = Color(cur[4], cur[5], cur[6], cur[7]);
    for (int j = 0; j < kN; ++j) cur[j] += dx[j];
    if constexpr (std::is_same_v<decltype(shader(in)), Color32>) {
      const Color32 s = shader(in);
      if (s.a == 255) {
        uint8_t* d = row + size_t(x) * 4;
        d[0] = s.r, d[1] = s.g, d[2] = s.b, d[3] = 255;
      } else if (s.a > 0) {
        BlendPixel(x, y, s.ToColor());
      }
      continue;
    }
    const Color s = shader(in);
    if (s.a >= 1.0f) {
      uint8_t* d = row + size_t(x) * 4;
      d[0] = uint8_t(Saturate(s.r) * 255.0f + 0.5f);
      d[1] = uint8_t(Saturate(s.g) * 255.0f + 0.5f);
      d[2] = uint8_t(Saturate(s.b) * 255.0f + 0.5f);
      d[3] = 255;
    } else if (s.a > 0.0f) {
      BlendPixel(x, y, s);
    }
  }
}

}  // namespace corvid
