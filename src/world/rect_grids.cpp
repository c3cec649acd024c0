/*
 * Shows grid cells as marker objects and recycles them. TakeMarker supplies a pooled or new
 * marker, the adding methods place and activate it, and Clear switches the used ones off and
 * returns them to the pool. RectGrids also maps cells to markers, for lookup and to refuse
 * duplicates.
 */
#include "world/rect_grids.h"

#include <cstdlib>

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/render/sprite_renderer.h"

namespace corvid {

namespace {

// A pooled marker, or a new one from the template (none without one).
SceneObject* TakeMarker(std::deque<Handle<SceneObject>>& pool, const std::shared_ptr<ObjectTemplate>& prefab,
                        Component& owner, bool* created) {
  *created = false;
  while (!pool.empty()) {
    SceneObject* o = pool.front().Get();
    pool.pop_front();
    if (o) return o;  // markers destroyed by someone else are dropped
  }
  if (!prefab) {
    Log::Error(owner.Name() + ": no marker template");
    return nullptr;
  }
  *created = true;
  return prefab->Instantiate(owner.GetTransform());
}

void SetSpriteColor(SceneObject* o, Color c) {
  if (!o) return;
  if (auto* sprite = o->GetComponent<SpriteRenderer>()) sprite->color = c;
}

}  // namespace

SceneObject* RectGrids::AddGrid(int row, int col) {
  const int64_t key = GenKey(row, col);
  // The handle is tested as well, so a cell whose marker was destroyed can get a new one.
  if (auto it = gridDict.find(key); it != gridDict.end() && it->second) {
    Log::Error("RectGrids: the cell (" + std::to_string(row) + ", " + std::to_string(col) + ") already has a marker");
    return it->second.Get();
  }
  bool created = false;
  SceneObject* marker = TakeMarker(gridPool, gridPrefab, *this, &created);
  if (!marker) return nullptr;
  // Pooled markers need no colouring here, since SetColor also goes through the pool.
  if (created) SetSpriteColor(marker, gridColor);
  usingGrids.emplace_back(marker);
  marker->SetActive(true);
  marker->GetTransform()->SetLocalPosition(Vector3(float(col), float(row), 0));
  gridDict[key] = marker;
  return marker;
}

SceneObject* RectGrids::GetGrid(int row, int col) const {
  auto it = gridDict.find(GenKey(row, col));
  return it == gridDict.end() ? nullptr : it->second.Get();
}

// Covers the cells with |row| + |col| <= range, a diamond: range 2 gives rows of 1, 3, 5, 3 and 1,
// 13 markers. A negative range only clears.
void RectGrids::RoundRange(int range) {
  Clear();
  if (range < 0) return;
  for (int row = -range; row <= range; ++row) {
    const int reach = range - std::abs(row);
    for (int col = -reach; col <= reach; ++col) AddGrid(row, col);
  }
}

void RectGrids::SetColor(Color color) {
  gridColor = color;
  for (const auto& h : usingGrids) SetSpriteColor(h.Get(), color);
  for (const auto& h : gridPool) SetSpriteColor(h.Get(), color);
}

void RectGrids::Clear() {
  // An entry left behind would make AddGrid refuse a cell that is free again.
  gridDict.clear();
  for (const auto& h : usingGrids) {
    if (SceneObject* o = h.Get()) {
      o->SetActive(false);
      gridPool.push_back(h);
    }
  }
  usingGrids.clear();
}

// No cell table is consulted: two calls for one cell give two markers.
SceneObject* DamageGrids::newGrid(int row, int col) {
  bool created = false;
  SceneObject* marker = TakeMarker(gridPool, gridPrefab, *this, &created);
  if (!marker) return nullptr;
  usingGrids.emplace_back(marker);
  marker->SetActive(true);
  // Row goes to x and column to y, the reverse of RectGrids::AddGrid.
  marker->GetTransform()->SetLocalPosition(Vector3(float(row), float(col), 0));
  return marker;
}

void DamageGrids::Clear() {
  for (const auto& h : usingGrids) {
    if (SceneObject* o = h.Get()) {
      o->SetActive(false);
      gridPool.push_back(h);
    }
  }
  usingGrids.clear();
}

}  // namespace corvid
