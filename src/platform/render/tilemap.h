#pragma once
// Tile layers. A Grid is the parent object of its layers and fixes the cell
// size; each child with a Tilemap is one named layer of cells, each holding a
// Tile or nothing. Cells are (x, y): x the column, y the row, rows upward; the
// z of a cell is carried in the API and ignored (one layer is one plane).
//
// A layer's bounds (origin, size) are the rectangle it stores densely:
// setting a tile outside grows them, SetOrigin/SetSize re-lay them out and
// drop the tiles left outside. Tiles are assets owned elsewhere (held as
// shared pointers by the layer while they are placed). Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/math/color.h"
#include "platform/math/vector3.h"
#include "platform/math/vector_int.h"
#include "platform/core/object.h"

namespace corvid {

class Texture2D;

// What a cell shows: a flat colour, or a picture tinted by it.
class Tile : public Object {
 public:
  explicit Tile(std::string name = "Tile", Color color = Color(1, 1, 1, 1)) : Object(std::move(name)), color(color) {}
  Color color;
  std::shared_ptr<Texture2D> sprite;  // optional
};

// An integer box: cells position .. position + size - 1 on each axis.
struct BoundsInt {
  Vector3Int position;
  Vector3Int size;
  Vector3Int min() const { return position; }
  Vector3Int max() const { return position + size; }  // exclusive
  bool Contains2D(Vector3Int cell) const {
    return cell.x >= position.x && cell.y >= position.y && cell.x < position.x + size.x &&
           cell.y < position.y + size.y;
  }
  bool operator==(const BoundsInt&) const = default;
};

class Grid : public Component {
 public:
  Vector3 cellSize{1, 1, 0};
  // The local position of a cell's lower-left corner.
  Vector3 CellToLocal(Vector3Int cell) const {
    return {cell.x * cellSize.x, cell.y * cellSize.y, cell.z * cellSize.z};
  }
};

class Tilemap : public Component {
 public:
  Vector3Int origin() const { return bounds_.position; }
  Vector3Int size() const { return bounds_.size; }
  BoundsInt cellBounds() const { return bounds_; }
  void SetOrigin(Vector3Int origin);
  void SetSize(Vector3Int size);
  // Shrinks the bounds to the cells that hold a tile (to nothing when none does).
  void CompressBounds();

  // Null removes the tile.
  void SetTile(Vector3Int cell, std::shared_ptr<Tile> tile);
  Tile* GetTile(Vector3Int cell) const;
  bool HasTile(Vector3Int cell) const { return GetTile(cell) != nullptr; }
  void ClearAllTiles();
  size_t TileCount() const { return count_; }
  // Every cell with a tile, rows from the bottom, columns left to right.
  void ForEachTile(const std::function<void(Vector3Int, const Tile&)>& f) const;

  // The world position of a cell's lower-left corner, through the parent Grid's cell size.
  Vector3 CellToWorld(Vector3Int cell) const;
  Vector3 CellSize() const;

  Color color{1, 1, 1, 1};  // tints every tile
  int sortingOrder = 0;      // cameras draw lower orders first

 private:
  // Index into palette_, 0 = empty.
  uint16_t& Slot(Vector3Int cell) {
    return cells_[size_t(cell.y - bounds_.position.y) * size_t(bounds_.size.x) + size_t(cell.x - bounds_.position.x)];
  }
  uint16_t PaletteIndex(const std::shared_ptr<Tile>& tile);
  void Relayout(BoundsInt bounds);

  BoundsInt bounds_;
  std::vector<uint16_t> cells_;
  std::vector<std::shared_ptr<Tile>> palette_{nullptr};
  uint16_t last_index_ = 0;
  size_t count_ = 0;
};

}  // namespace corvid
