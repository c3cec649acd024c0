/*
 * Stores one corner and a signed size and derives the edges on demand, so a negative width or
 * height still describes a usable area. Containment and overlap tests go through the derived
 * edges, while position, size and equality use the stored fields as they are.
 */
#pragma once
// Axis-aligned 2D rectangle from its minimum corner (x, y) and its size.
#include "platform/math/vector2.h"

namespace corvid {

struct Rect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;

  constexpr Rect() = default;
  constexpr Rect(float x, float y, float width, float height) : x(x), y(y), width(width), height(height) {}
  constexpr Rect(Vector2 position, Vector2 size) : x(position.x), y(position.y), width(size.x), height(size.y) {}
  // The corners are not sorted: xmin 5 and xmax 2 store x 5 and width -3, which xMin() and xMax()
  // read back as 2 and 5.
  static constexpr Rect MinMaxRect(float xmin, float ymin, float xmax, float ymax) {
    return {xmin, ymin, xmax - xmin, ymax - ymin};
  }
  static const Rect zero;

  constexpr float xMin() const { return width < 0 ? x + width : x; }
  constexpr float yMin() const { return height < 0 ? y + height : y; }
  constexpr float xMax() const { return width < 0 ? x : x + width; }
  constexpr float yMax() const { return height < 0 ? y : y + height; }
  constexpr Vector2 position() const { return {x, y}; }
  constexpr Vector2 size() const { return {width, height}; }
  constexpr Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  constexpr Vector2 min() const { return {xMin(), yMin()}; }
  constexpr Vector2 max() const { return {xMax(), yMax()}; }
  // Moving one edge keeps the opposite edge where it is.
  constexpr void SetXMin(float v) { width = xMax() - v; x = v; }
  // The height is computed before y changes because yMax() reads y. From y 2 and height 3,
  // SetYMin(4) gives height 5 - 4 = 1 and the top edge stays at 5.
  constexpr void SetYMin(float v) { height = yMax() - v; y = v; }
  constexpr void SetXMax(float v) { width = v - x; }
  constexpr void SetYMax(float v) { height = v - y; }
  constexpr void SetCenter(Vector2 c) { x = c.x - width * 0.5f; y = c.y - height * 0.5f; }

  // Minimum edges inclusive, maximum edges exclusive.
  constexpr bool Contains(Vector2 p) const { return p.x >= xMin() && p.x < xMax() && p.y >= yMin() && p.y < yMax(); }
  // Strict comparisons, so rectangles that merely share an edge or a corner do not overlap.
  constexpr bool Overlaps(const Rect& o) const {
    return o.xMax() > xMin() && o.xMin() < xMax() && o.yMax() > yMin() && o.yMin() < yMax();
  }
  constexpr bool operator==(const Rect&) const = default;
};

inline constexpr Rect Rect::zero{0, 0, 0, 0};

}  // namespace corvid
