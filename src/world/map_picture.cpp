/*
 * Draws the marks that people need on a map picture. HatchBlocked changes the given image in
 * place, while FrameMapPicture builds a larger page, copies the bare picture into it and adds
 * ticks, scale bar and legend around it. Page lets the layout count rows from the top although the
 * rasterizer's rectangles count from the bottom. FrameMapPicture calls HatchBlocked for its legend
 * sample, so the sample follows any change to the hatching. Hatching meant for the map itself has
 * to be done before framing, since framing shifts the pixels.
 */
#include "world/map_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/render/font.h"
#include "platform/render/rasterizer.h"

namespace corvid {

void HatchBlocked(Image& picture, const std::function<bool(int, int)>& blockedAt, float cellPixels,
                  const std::function<bool(int, int)>& skip) {
  // One diagonal line every 6 pixels covers a sixth of a blocked area: water
  // stays blue and a rock stays a rock. Outlines only where a cell is big
  // enough that its border does not cover it.
  const bool outline = cellPixels >= 6;
  const Color hatch(kBlockedRed.r / 255.0f, kBlockedRed.g / 255.0f, kBlockedRed.b / 255.0f, 0.8f);
  const Color border(hatch.r, hatch.g, hatch.b, 0.9f);
  // The answers are stored first, so `blockedAt` runs once per pixel although the edge test also
  // looks at four neighbours.
  std::vector<uint8_t> blocked(size_t(picture.width) * size_t(picture.height));
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) blocked[size_t(y) * size_t(picture.width) + size_t(x)] = blockedAt(x, y);
  // Pixels beyond the picture count as free, so a blocked area cut off by the picture's side gets
  // a border there.
  auto at = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < picture.width && y < picture.height &&
           blocked[size_t(y) * size_t(picture.width) + size_t(x)];
  };
  for (int y = 0; y < picture.height; ++y) {
    uint8_t* row = picture.Row(y);
    for (int x = 0; x < picture.width; ++x) {
      // Skipped pixels stay blocked in the mask, so no border is drawn around an icon that lies
      // inside a blocked area.
      if (!at(x, y) || (skip && skip(x, y))) continue;
      const bool edge = outline && (!at(x - 1, y) || !at(x + 1, y) || !at(x, y - 1) || !at(x, y + 1));
      if (edge) Rasterizer::BlendOver(row + size_t(x) * 4, border);
      else if ((x + y) % 6 == 0) Rasterizer::BlendOver(row + size_t(x) * 4, hatch);
    }
  }
}

namespace {

// 1, 2 or 5 times a power of ten, at least `x`.
float NiceStep(float x) {
  // A step of zero would keep the tick loops from ending, so unusable input gives 1. For x = 30, p
  // is 10 and the candidates 10 and 20 are too small, which gives 50. The factor 0.999 keeps a
  // rounding error from pushing an exact 20 up to 50.
  if (!(x > 0) || !std::isfinite(x)) return 1;
  const float p = std::pow(10.0f, std::floor(std::log10(x)));
  for (float m : {1.0f, 2.0f, 5.0f, 10.0f})
    if (m * p >= x * 0.999f) return m * p;
  return 10 * p;
}

std::string Label(float v) {
  char buffer[32];
  // Summing steps can leave a tiny remainder where zero is meant; it is printed as 0, not as
  // something like 1e-08.
  std::snprintf(buffer, sizeof buffer, "%g", double(std::fabs(v) < 1e-6f ? 0.0f : v));
  return buffer;
}

// Drawing with rows counted from the top, as the picture is laid out.
struct Page {
  // Has to be declared before `r`, which is constructed from it.
  Image image;
  Rasterizer r;
  TextRenderer& text;
  Page(int w, int h, TextRenderer& t) : image(w, h, Color32(255, 255, 255, 255)), r(image), text(t) {}
  // Turns a distance from the top into a bottom-up y: on a page 100 high, top 10 and height 20
  // give y = 70.
  Rect Box(float x, float top, float w, float h) const { return Rect(x, float(image.height) - top - h, w, h); }
  void Fill(float x, float top, float w, float h, Color c) { r.FillRect(Box(x, top, w, h), c); }
  void Write(const std::string& s, float x, float top, float w, int size, TextAnchor anchor,
             Color c = Color(0.13f, 0.13f, 0.13f, 1)) {
    TextStyle style;
    style.pixelSize = size;
    style.color = c;
    style.alignment = anchor;
    style.overflow = TextOverflow::Overflow;
    text.Draw(r, s, Box(x, top, w, TextRenderer::LineHeight(size) + 2), style);
  }
};

// Page layout in pixels: margins around the picture, legend width, the gap before the legend and
// the height of one legend row.
constexpr int kLeft = 56, kTop = 30, kBottom = 64, kLegendW = 250, kGap = 16, kRowH = 20;

}  // namespace

Image FrameMapPicture(const Image& bare, const MapFrame& f, std::string* note) {
  const int legendH = 30 + kRowH * int(f.legend.size());
  // A 256 x 256 picture with 7 legend entries gives w = 56 + 256 + 16 + 250 + 8 = 586 and h =
  // max(350, 208) = 350. A long legend beside a low picture decides the height instead. The sums
  // are 64-bit so that the size test below sees the true values.
  const int64_t w = int64_t(kLeft) + bare.width + kGap + kLegendW + 8;
  const int64_t h = std::max<int64_t>(int64_t(kTop) + bare.height + kBottom, kTop + legendH + 8);
  if (w > kMaxImageSide || h > kMaxImageSide || w * h > kMaxImagePixels) {
    if (note)
      *note = "the legend, scale and coordinates are left out: a " + std::to_string(bare.width) + " x " +
              std::to_string(bare.height) + " picture is too large to frame";
    return bare;
  }
  // Built at the first framing and reused by later calls.
  static TextRenderer text;
  Page page(int(w), int(h), text);
  // The bare picture, pixel for pixel.
  for (int y = 0; y < bare.height; ++y)
    std::copy_n(bare.Row(y), size_t(bare.width) * 4, page.image.Row(kTop + y) + size_t(kLeft) * 4);
  const Color ink(0.25f, 0.25f, 0.25f, 1);
  page.r.StrokeRect(page.Box(kLeft - 1, kTop - 1, float(bare.width + 2), float(bare.height + 2)), ink, 1);
  page.Write(f.title, kLeft, 6, float(bare.width + kGap + kLegendW), 14, TextAnchor::UpperLeft);

  // Coordinates at the edges: x along the bottom, y up the left side.
  const float perX = float(bare.width) / f.width, perY = float(bare.height) / f.height;
  // Asks for ticks at least about 70 pixels apart across and 40 up, so labels do not run together.
  // At 16 pixels per unit, 70 / 16 = 4.375 becomes a step of 5.
  const float stepX = NiceStep(70 / perX), stepY = NiceStep(40 / perY);
  const float bottomY = float(kTop + bare.height);
  // Begins at the first multiple of the step inside the picture: left = 3 with step 5 starts at 5.
  // The extra thousandth of a step keeps the last tick when the float sum ends slightly high.
  for (float v = std::ceil(f.left / stepX) * stepX; v <= f.left + f.width + stepX * 1e-3f; v += stepX) {
    const float x = kLeft + (v - f.left) * perX;
    page.Fill(x - 0.5f, bottomY, 1, 5, ink);
    page.Write(Label(v), x - 40, bottomY + 5, 80, 11, TextAnchor::UpperCenter);
  }
  for (float v = std::ceil(f.bottom / stepY) * stepY; v <= f.bottom + f.height + stepY * 1e-3f; v += stepY) {
    const float y = bottomY - (v - f.bottom) * perY;
    page.Fill(kLeft - 6, y - 0.5f, 5, 1, ink);
    page.Write(Label(v), 0, y - 7, kLeft - 8, 11, TextAnchor::UpperRight);
  }
  page.Write("x (" + f.unit + ")", kLeft + float(bare.width) - 120, bottomY + 20, 120, 11, TextAnchor::UpperRight);
  page.Write("y", 4, kTop - 2, 20, 11, TextAnchor::UpperLeft);

  // A scale bar of a round length, about a quarter of the picture's width.
  const float bar = NiceStep(std::max(f.width / 4, 1e-6f));
  const float barPx = std::min(bar * perX, float(bare.width + kGap + kLegendW - 10));
  const float barTop = bottomY + 40;
  for (int i = 0; i < 4; ++i)
    page.Fill(kLeft + barPx * float(i) / 4, barTop, barPx / 4, 6, i % 2 ? Color(1, 1, 1, 1) : ink);
  page.r.StrokeRect(page.Box(kLeft, barTop, std::max(barPx, 1.0f), 6), ink, 1);
  page.Write(Label(bar) + " " + f.unit, kLeft + barPx + 8, barTop - 4, 160, 11, TextAnchor::UpperLeft);

  // The legend.
  const float lx = float(kLeft + bare.width + kGap);
  page.Write("legend", lx, kTop, kLegendW, 12, TextAnchor::UpperLeft);
  for (size_t i = 0; i < f.legend.size(); ++i) {
    const MapLegendEntry& e = f.legend[i];
    const float top = float(kTop + 22 + kRowH * int(i));
    const Rect swatch = page.Box(lx, top, 18, 14);
    const Color c(e.colour.r / 255.0f, e.colour.g / 255.0f, e.colour.b / 255.0f, e.colour.a / 255.0f);
    switch (e.kind) {
      case MapLegendEntry::Kind::Swatch:
        page.r.FillRect(swatch, c);
        break;
      case MapLegendEntry::Kind::Hatch: {
        // A patch of the terrain colour hatched as blocked cells are.
        Image patch(18, 14, e.colour);
        // Every pixel is blocked, so the border follows the patch's own sides; a cell size of 14
        // is above the outline limit of 6.
        HatchBlocked(patch, [](int, int) { return true; }, 14);
        page.r.DrawImage(swatch, patch);
        break;
      }
      case MapLegendEntry::Kind::Picture:
        page.r.FillRect(swatch, Color(0.2f, 0.2f, 0.2f, 1));
        // Without a picture the dark square alone stands for the entry.
        if (e.picture) page.r.DrawImage(page.Box(lx + 2, top, 14, 14), *e.picture, Color(1, 1, 1, 1), e.uv);
        break;
    }
    page.r.StrokeRect(swatch, Color(0.5f, 0.5f, 0.5f, 1), 1);
    page.Write(e.text, lx + 26, top, kLegendW - 26, 11, TextAnchor::UpperLeft);
  }
  // A member of a local is not moved implicitly; a plain return would copy all the pixels.
  return std::move(page.image);
}

}  // namespace corvid
