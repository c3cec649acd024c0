/*
 * Turns shapes into pixel writes on the target image, and queues such draws for sorted replay.
 * Rectangles, images and masks are cut to clip_ and then written directly or through BlendPixel,
 * which blends with BlendOver; lines become two triangles for DrawTriangles. DrawList stores
 * closures that run only in Flush, so whatever they point to has to live until then.
 */
#include "platform/render/rasterizer.h"

#include <algorithm>

namespace corvid {

// The clip copies the picture's size at this moment. BlendPixel checks bounds against clip_ alone,
// so a target that changes size needs its clip set again.
void Rasterizer::ResetClip() { clip_ = {0, 0, target_->width, target_->height}; }

void Rasterizer::SetClip(const Rect& clip) {
  // A pixel is inside when its centre is.
  auto lo = [](float v) { return int(std::ceil(v - 0.5f)); };
  // Both ends round alike, which makes the box half-open: 2.5 to 4.5 gives pixels 2 and 3, and a
  // neighbour starting at 4.5 takes pixel 4.
  clip_.x0 = std::clamp(lo(clip.xMin()), 0, target_->width);
  clip_.y0 = std::clamp(lo(clip.yMin()), 0, target_->height);
  clip_.x1 = std::clamp(lo(clip.xMax()), 0, target_->width);
  clip_.y1 = std::clamp(lo(clip.yMax()), 0, target_->height);
}

void Rasterizer::BlendPixel(int x, int y, Color c) {
  if (x < clip_.x0 || y < clip_.y0 || x >= clip_.x1 || y >= clip_.y1) return;
  // Image rows run top to bottom while y runs up, hence the flipped row.
  BlendOver(target_->Row(target_->height - 1 - y) + size_t(x) * 4, c);
}

void Rasterizer::BlendOver(uint8_t* d, Color c) {
  const float a = std::clamp(c.a, 0.0f, 1.0f);
  if (a <= 0.0f) return;
  const float da = d[3] / 255.0f;
  // Stored colours are not premultiplied, so each channel is weighted by alpha and divided by
  // out_a, which is above 0 after the early return. White at alpha 0.5 over opaque black gives
  // 0.5, stored as 128.
  const float out_a = a + da * (1.0f - a);
  auto channel = [&](float s, uint8_t dst) {
    const float v = (std::clamp(s, 0.0f, 1.0f) * a + dst / 255.0f * da * (1.0f - a)) / out_a;
    return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
  };
  d[0] = channel(c.r, d[0]);
  d[1] = channel(c.g, d[1]);
  d[2] = channel(c.b, d[2]);
  d[3] = uint8_t(out_a * 255.0f + 0.5f);
}

namespace {
// The pixels whose centres lie inside `r`, clipped.
PixelBox Cover(const Rect& r, const PixelBox& clip) {
  // The clamp keeps huge coordinates within int range before the cast.
  auto lo = [](float v) { return int(std::ceil(std::clamp(v, -1e8f, 1e8f) - 0.5f)); };
  PixelBox b{lo(r.xMin()), lo(r.yMin()), lo(r.xMax()), lo(r.yMax())};
  b.x0 = std::max(b.x0, clip.x0), b.y0 = std::max(b.y0, clip.y0);
  b.x1 = std::min(b.x1, clip.x1), b.y1 = std::min(b.y1, clip.y1);
  return b;
}
}  // namespace

void Rasterizer::FillRect(const Rect& rect, Color color) {
  const PixelBox b = Cover(rect, clip_);
  if (b.Empty()) return;
  // An opaque colour replaces what is below, so bytes are written without blending; Cover has
  // already applied the clip.
  if (color.a >= 1.0f) {
    const Color32 c = Color32::FromColor(color);
    for (int y = b.y0; y < b.y1; ++y) {
      uint8_t* row = target_->Row(target_->height - 1 - y);
      for (int x = b.x0; x < b.x1; ++x) {
        uint8_t* d = row + size_t(x) * 4;
        d[0] = c.r, d[1] = c.g, d[2] = c.b, d[3] = 255;
      }
    }
    return;
  }
  for (int y = b.y0; y < b.y1; ++y)
    for (int x = b.x0; x < b.x1; ++x) BlendPixel(x, y, color);
}

void Rasterizer::StrokeRect(const Rect& rect, Color color, float t) {
  const float x0 = rect.xMin(), y0 = rect.yMin(), x1 = rect.xMax(), y1 = rect.yMax();
  // Capping at half the shorter side keeps opposite bars from overlapping: a 10 by 4 rectangle
  // with t = 3 uses 2.
  t = std::min({t, (x1 - x0) / 2, (y1 - y0) / 2});
  if (t <= 0) return;
  FillRect(Rect::MinMaxRect(x0, y0, x1, y0 + t), color);
  FillRect(Rect::MinMaxRect(x0, y1 - t, x1, y1), color);
  // The side bars leave out the corners, which the horizontal bars already cover; a translucent
  // colour would otherwise blend there twice.
  FillRect(Rect::MinMaxRect(x0, y0 + t, x0 + t, y1 - t), color);
  FillRect(Rect::MinMaxRect(x1 - t, y0 + t, x1, y1 - t), color);
}

void Rasterizer::DrawImage(const Rect& rect, const Image& texture, Color tint, const Rect& uv) {
  const PixelBox b = Cover(rect, clip_);
  if (b.Empty() || texture.Empty() || rect.width == 0 || rect.height == 0) return;
  for (int y = b.y0; y < b.y1; ++y) {
    // Measured from the whole rectangle, not the clipped box, so clipping cuts the image off
    // instead of squeezing it.
    const float fy = (float(y) + 0.5f - rect.y) / rect.height;
    for (int x = b.x0; x < b.x1; ++x) {
      const float fx = (float(x) + 0.5f - rect.x) / rect.width;
      const Color t = SampleNearest(texture, uv.x + fx * uv.width, uv.y + fy * uv.height);
      BlendPixel(x, y, Color(t.r * tint.r, t.g * tint.g, t.b * tint.b, t.a * tint.a));
    }
  }
}

void Rasterizer::DrawAlphaMask(const uint8_t* mask, int width, int height, int stride, int x, int top_y,
                               Color color) {
  if (!mask || width <= 0 || height <= 0) return;
  for (int row = 0; row < height; ++row) {
    const int y = top_y - row;
    if (y < clip_.y0 || y >= clip_.y1) continue;
    for (int col = 0; col < width; ++col) {
      // Rows are stride bytes apart, which may be more than width when the mask has padding.
      const uint8_t coverage = mask[size_t(row) * size_t(stride) + size_t(col)];
      if (coverage == 0) continue;
      BlendPixel(x + col, y, Color(color.r, color.g, color.b, color.a * (coverage / 255.0f)));
    }
  }
}

void Rasterizer::DrawLine(Vector2 from, Vector2 to, float width, Color color) {
  const Vector2 d = to - from;
  const float len = d.magnitude();
  if (!(len > 0) || !(width > 0)) return;
  // The normal is scaled to half the width: from (0, 0) to (4, 0) with width 2, n is (0, 1) and
  // the corners lie at y = -1 and 1.
  const Vector2 n = Vector2(-d.y, d.x) * (width * 0.5f / len);
  const Color32 c = Color32::FromColor(color);
  UIVertex q[4];
  const Vector2 corners[4] = {from - n, from + n, to + n, to - n};
  for (int i = 0; i < 4; ++i) q[i] = UIVertex{Vector3(corners[i].x, corners[i].y, 0), c, {}, {}};
  static const uint32_t kQuad[6] = {0, 1, 2, 2, 3, 0};
  DrawTriangles(std::span<const UIVertex>(q, 4), std::span<const uint32_t>(kQuad, 6), Matrix4x4::identity, ColorShader{});
}

Matrix4x4 Rasterizer::RectToPixels(const Rect& from, const Rect& to) {
  // A source side of zero gets scale 0, which avoids the division and sends every point to the
  // target's x or y origin.
  const float sx = from.width != 0 ? to.width / from.width : 0.0f;
  const float sy = from.height != 0 ? to.height / from.height : 0.0f;
  Matrix4x4 m = Matrix4x4::identity;
  m(0, 0) = sx;
  m(1, 1) = sy;
  // Mapping x 10..15 onto 100..150 gives scale 10 and offset 100 - 10 * 10 = 0.
  m(0, 3) = to.x - from.x * sx;
  m(1, 3) = to.y - from.y * sy;
  return m;
}

void DrawList::Add(int sorting_layer, int sorting_order, Draw draw) {
  items_.push_back({sorting_layer, sorting_order, items_.size(), std::move(draw)});
}

void DrawList::AddRect(int layer, int order, const Rect& rect, Color color) {
  Add(layer, order, [rect, color](Rasterizer& r) { r.FillRect(rect, color); });
}

void DrawList::AddImage(int layer, int order, const Rect& rect, const Image* texture, Color tint, const Rect& uv) {
  // The rectangles and tint are captured by value but the texture by pointer, so the image must
  // outlive Flush; a null one draws as a plain tinted rectangle.
  Add(layer, order, [=](Rasterizer& r) {
    if (texture) r.DrawImage(rect, *texture, tint, uv);
    else r.FillRect(rect, tint);
  });
}

void DrawList::AddLabelBox(int layer, int order, const Rect& rect, Color fill, Color frame) {
  Add(layer, order, [=](Rasterizer& r) {
    r.FillRect(rect, fill);
    r.StrokeRect(rect, frame, 1);
  });
}

void DrawList::Flush(Rasterizer& r) {
  // The comparison leaves out sequence, so ties keep their added order only because the sort is
  // stable.
  std::stable_sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
    if (a.layer != b.layer) return a.layer < b.layer;
    return a.order < b.order;
  });
  // A draw must not add to this list while it is replayed, since growing items_ would invalidate
  // the loop.
  for (Item& item : items_) item.draw(r);
  items_.clear();
}

}  // namespace corvid
