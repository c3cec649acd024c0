#pragma once
// What makes a map picture readable to a level designer: blocked cells
// hatched (so the terrain under them still shows), and a frame around the
// bare picture with coordinates at its edges, a scale bar and a legend of
// every kind of mark. The bare picture stays what the game's mini-map uses;
// the framed one is for people.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/math/color.h"
#include "platform/math/rect.h"
#include "platform/render/image.h"

namespace corvid {

// The red of blocked cells, and how they are drawn: thin diagonal hatching,
// with the border of each blocked area outlined where cells are large enough.
inline constexpr Color32 kBlockedRed(220, 30, 30, 255);

// `blockedAt(px, py)` says whether the picture's pixel (row 0 at the top)
// lies in a blocked cell; `cellPixels` is a cell's side in pixels, and
// `skip(px, py)` leaves pixels alone (icons drawn over the map).
void HatchBlocked(Image& picture, const std::function<bool(int, int)>& blockedAt, float cellPixels,
                  const std::function<bool(int, int)>& skip = nullptr);

struct MapLegendEntry {
  enum class Kind { Swatch, Hatch, Picture };
  Kind kind = Kind::Swatch;
  Color32 colour;
  const Image* picture = nullptr;  // for Picture: the part `uv` of it (0..1, v up)
  Rect uv{0, 0, 1, 1};
  std::string text;
};

struct MapFrame {
  std::string title;
  // The world rectangle that the bare picture shows, for the edge
  // coordinates and the scale bar, and the unit's name ("cells", "units").
  float left = 0, bottom = 0, width = 1, height = 1;
  std::string unit = "cells";
  std::vector<MapLegendEntry> legend;
};

// The bare picture framed: coordinates along the bottom and left edges, a
// scale bar, the legend at the right. When the framed picture would be
// larger than a picture may be, the bare one comes back and `note` says so.
Image FrameMapPicture(const Image& bare, const MapFrame& frame, std::string* note);

}  // namespace corvid
