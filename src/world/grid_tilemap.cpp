/*
 * Collects the tiles of the child layers and hands them to MapExport as one grid of 0 and 1. A
 * first pass gathers the blocked cells and the common box; only then is the grid allocated,
 * because its size and its origin depend on every layer. Failures end in the log and an empty path
 * rather than in an exception.
 */
#include "world/grid_tilemap.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/render/tilemap.h"
#include "world/map_export.h"
#include "world/random_map.h"

namespace corvid {

std::string GridTilemap::ExportMap() {
  const std::string name = ExportMapName(*this);
  Log::Warning("导出地图: " + name + ".json");
  int min_x = INT_MAX, min_y = INT_MAX, max_x = INT_MIN, max_y = INT_MIN;  // over all layers
  std::vector<Vector3Int> blocked;
  for (Transform* child : GetTransform()->Children()) {
    Tilemap* layer = child->GetSceneObject()->GetComponent<Tilemap>();
    if (!layer || layer->TileCount() == 0) continue;
    const bool collider = child->GetSceneObject()->Name() == "Collider";
    int lx0 = INT_MAX, ly0 = INT_MAX, lx1 = INT_MIN, ly1 = INT_MIN;
    layer->ForEachTile([&](Vector3Int c, const Tile&) {
      if (collider) blocked.push_back(c);
      lx0 = std::min(lx0, c.x), ly0 = std::min(ly0, c.y);
      lx1 = std::max(lx1, c.x), ly1 = std::max(ly1, c.y);
    });
    layer->SetOrigin(Vector3Int(lx0, ly0, 0));
    layer->SetSize(Vector3Int(lx1 - lx0 + 1, ly1 - ly0 + 1, 0));
    min_x = std::min(min_x, lx0), min_y = std::min(min_y, ly0);
    max_x = std::max(max_x, lx1), max_y = std::max(max_y, ly1);
  }
  Vector2Int lb(0, 0), rt(0, 0);
  if (min_x != INT_MAX) {
    lb = {min_x, min_y};
    // The right top corner is exclusive: tiles from x = -2 to 3 give lb.x = -2, rt.x = 4 and 6
    // columns.
    rt = {max_x + 1, max_y + 1};
  }
  const int rows = rt.y - lb.y, columns = rt.x - lb.x;
  if (int64_t(rows) * int64_t(columns) > int64_t(1) << 26) {
    Log::Error("GridTilemap: the map's box of " + std::to_string(columns) + " x " + std::to_string(rows) +
               " cells is too large to export");
    return {};
  }
  std::vector<uint8_t> grid(size_t(rows) * size_t(columns), 0);
  // Row 0 is the lowest y. With lb = (-2, 0) and 6 columns, cell (1, 2) lands at 2 * 6 + 3 = 15.
  for (Vector3Int c : blocked) grid[size_t(c.y - lb.y) * size_t(columns) + size_t(c.x - lb.x)] = 1;
  try {
    // Throws for an object name that cannot be a file name, so it belongs inside the try.
    const std::string path = MapExport::BlockFilePath(name);
    MapExport::WriteFile(path, MapExport::BlockFileText(lb, rt, grid, rows, columns));
    return path;
  } catch (const MapExportError& e) {
    Log::Error(std::string("GridTilemap: ") + e.what());
    return {};
  }
}

void GridTilemap::ExportMiniMap() { PointScreenShotAt(GetSceneObject()); }

}  // namespace corvid
