/*
 * Stores a layer as a row-major array of 16-bit indices into a palette of tiles, where index 0 is
 * an empty cell and palette slot 0 is null. SetOrigin, SetSize, CompressBounds and a SetTile
 * outside the bounds all go through Relayout, which builds a new array and copies over the tiles
 * that still fit. count_ must equal the number of non-zero cells, because Relayout, CompressBounds
 * and ForEachTile skip their scans when it is zero.
 */
#include "platform/render/tilemap.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "platform/core/scene_object.h"

namespace corvid {

namespace {
// A layer larger than this many cells is a caller's error, not a memory grab.
constexpr int64_t kMaxCells = int64_t{1} << 26;
}

void Tilemap::SetOrigin(Vector3Int origin) { Relayout({origin, bounds_.size}); }
void Tilemap::SetSize(Vector3Int size) { Relayout({bounds_.position, size}); }

void Tilemap::Relayout(BoundsInt bounds) {
  bounds.size.x = std::max(bounds.size.x, 0);
  bounds.size.y = std::max(bounds.size.y, 0);
  bounds.size.z = std::max(bounds.size.z, 0);
  // Multiplied in 64 bits: 100000 x 100000 would overflow an int before the limit is tested. The
  // throw comes before any member changes, so the layer keeps its old contents.
  const int64_t cells = int64_t(bounds.size.x) * int64_t(bounds.size.y);
  if (cells > kMaxCells) throw std::length_error("Tilemap: bounds of more than 2^26 cells");
  if (bounds == bounds_) return;
  std::vector<uint16_t> next(size_t(cells), 0);
  size_t kept = 0;
  if (count_ > 0) {
    for (int y = 0; y < bounds_.size.y; ++y) {
      for (int x = 0; x < bounds_.size.x; ++x) {
        uint16_t v = cells_[size_t(y) * size_t(bounds_.size.x) + size_t(x)];
        if (v == 0) continue;
        Vector3Int cell(bounds_.position.x + x, bounds_.position.y + y, 0);
        if (!bounds.Contains2D(cell)) continue;
        next[size_t(cell.y - bounds.position.y) * size_t(bounds.size.x) + size_t(cell.x - bounds.position.x)] = v;
        ++kept;
      }
    }
  }
  bounds_ = bounds;
  cells_ = std::move(next);
  count_ = kept;
}

void Tilemap::CompressBounds() {
  if (count_ == 0) return Relayout({bounds_.position, Vector3Int(0, 0, 0)});
  int min_x = std::numeric_limits<int>::max(), min_y = min_x, max_x = std::numeric_limits<int>::min(), max_y = max_x;
  // With tiles at (2,3) and (5,3) this finds 2..5 and 3..3, giving origin (2,3) and size 4 x 1.
  ForEachTile([&](Vector3Int c, const Tile&) {
    min_x = std::min(min_x, c.x), min_y = std::min(min_y, c.y);
    max_x = std::max(max_x, c.x), max_y = std::max(max_y, c.y);
  });
  Relayout({Vector3Int(min_x, min_y, 0), Vector3Int(max_x - min_x + 1, max_y - min_y + 1, bounds_.size.z)});
}

uint16_t Tilemap::PaletteIndex(const std::shared_ptr<Tile>& tile) {
  // Painting runs of one tile hits this shortcut and skips the search. Cells store palette
  // indices, so entries are appended and never reordered.
  if (palette_[last_index_] == tile) return last_index_;
  for (size_t i = 1; i < palette_.size(); ++i) {
    if (palette_[i] == tile) return last_index_ = uint16_t(i);
  }
  // Slot 0 is the null entry, so a full palette has 65536 entries and 65535 is the last usable
  // index.
  if (palette_.size() > std::numeric_limits<uint16_t>::max())
    throw std::length_error("Tilemap: more than 65535 different tiles on one layer");
  palette_.push_back(tile);
  return last_index_ = uint16_t(palette_.size() - 1);
}

void Tilemap::SetTile(Vector3Int cell, std::shared_ptr<Tile> tile) {
  cell.z = 0;
  if (!bounds_.Contains2D(cell)) {
    // Erasing outside the bounds must not grow them.
    if (!tile) return;
    BoundsInt grown = bounds_;
    if (bounds_.size.x <= 0 || bounds_.size.y <= 0) {
      grown = {cell, Vector3Int(1, 1, std::max(bounds_.size.z, 1))};
    } else {
      // Takes the smallest rectangle holding both the old bounds and the cell: origin (0,0), size
      // 4 x 4 and a tile at (6,-1) give origin (0,-1), size 7 x 5.
      const int x0 = std::min(cell.x, bounds_.position.x), y0 = std::min(cell.y, bounds_.position.y);
      const int x1 = std::max(cell.x + 1, bounds_.position.x + bounds_.size.x);
      const int y1 = std::max(cell.y + 1, bounds_.position.y + bounds_.size.y);
      grown = {Vector3Int(x0, y0, bounds_.position.z), Vector3Int(x1 - x0, y1 - y0, bounds_.size.z)};
    }
    Relayout(grown);
  }
  // Taken only after Relayout, which replaces the array this reference points into.
  uint16_t& slot = Slot(cell);
  const uint16_t index = tile ? PaletteIndex(tile) : 0;
  // Adds 1 when an empty cell is filled, subtracts 1 when a tile is erased and adds 0 on a
  // replacement; slot must still hold its old value here.
  count_ += (index != 0) - (slot != 0);
  slot = index;
}

Tile* Tilemap::GetTile(Vector3Int cell) const {
  cell.z = 0;
  if (!bounds_.Contains2D(cell)) return nullptr;
  const uint16_t v = cells_[size_t(cell.y - bounds_.position.y) * size_t(bounds_.size.x) +
                            size_t(cell.x - bounds_.position.x)];
  return palette_[v].get();
}

void Tilemap::ClearAllTiles() {
  std::fill(cells_.begin(), cells_.end(), uint16_t{0});
  palette_.assign(1, nullptr);
  // The palette now has one entry, so an older index would read past its end in PaletteIndex. The
  // bounds are kept.
  last_index_ = 0;
  count_ = 0;
}

// The callback must not change the layer's bounds, since the loops read them afresh at each step.
void Tilemap::ForEachTile(const std::function<void(Vector3Int, const Tile&)>& f) const {
  if (count_ == 0) return;
  for (int y = 0; y < bounds_.size.y; ++y) {
    for (int x = 0; x < bounds_.size.x; ++x) {
      const uint16_t v = cells_[size_t(y) * size_t(bounds_.size.x) + size_t(x)];
      if (v != 0) f(Vector3Int(bounds_.position.x + x, bounds_.position.y + y, 0), *palette_[v]);
    }
  }
}

Vector3 Tilemap::CellSize() const {
  SceneObject* parent = GetSceneObject() ? GetSceneObject()->Parent() : nullptr;
  if (parent) {
    if (Grid* grid = parent->GetComponent<Grid>()) return grid->cellSize;
  }
  // A layer without a parent, or whose parent has no Grid, uses unit cells.
  return {1, 1, 0};
}

Vector3 Tilemap::CellToWorld(Vector3Int cell) const {
  const Vector3 s = CellSize();
  return GetTransform()->TransformPoint(Vector3(cell.x * s.x, cell.y * s.y, cell.z * s.z));
}

}  // namespace corvid
