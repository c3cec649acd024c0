#pragma once
// Pooled cell markers. RectGrids shows range markers keyed by cell
// (row × 65536 + column) at local (col, row, 0), coloured by gridColor;
// DamageGrids shows hit cells at local (row, col, 0). Markers are made from
// the marker template as children of the component's object and never
// destroyed: they move between the active queue and the pool. Main thread only.
#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>

#include "platform/core/component.h"
#include "platform/math/color.h"
#include "platform/core/object.h"
#include "platform/core/scene.h"

namespace corvid {

class RectGrids : public Component {
 public:
  std::shared_ptr<ObjectTemplate> gridPrefab;
  Color gridColor{1, 1, 1, 1};
  std::deque<Handle<SceneObject>> gridPool;
  std::deque<Handle<SceneObject>> usingGrids;
  std::unordered_map<int64_t, Handle<SceneObject>> gridDict;

  static int64_t GenKey(int row, int col) { return int64_t(row) * 65536 + col; }

  // The cell's marker; a cell already in use logs an error and gives its marker.
  // None without a template.
  SceneObject* AddGrid(int row, int col);
  SceneObject* GetGrid(int row, int col) const;
  // The diamond |row| + |col| <= range, rows from -range up, columns left to right.
  void RoundRange(int range);
  void SetColor(Color color);
  void Clear();
};

class DamageGrids : public Component {
 public:
  std::shared_ptr<ObjectTemplate> gridPrefab;
  std::deque<Handle<SceneObject>> gridPool;
  std::deque<Handle<SceneObject>> usingGrids;

  SceneObject* newGrid(int row, int col);
  void Clear();
};

}  // namespace corvid
