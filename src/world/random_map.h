#pragma once
// RandomMap: fills the tile layers "Terrain", "Plant" and "Rock" (children of
// its grid object) from two Perlin noise sources and exports the blocked
// cells (river and rock) as the block file "{root}/map/{map}.json", the map
// being the name of this object's parent (its own name without one).
//
// Per cell (column x, row y): t = clamp((terrain(x, 0, y) + 1) / 2, 0, 0.999)
// chooses river, grass or earth by the thresholds; grass may get a plant and
// a rock, earth a rock, each from the object noise with its seed set to
// factor × ObSeed (factors 1, 2, 3), so one generator gives three fields.
// Octaves are clamped to 1..30 when used. Main thread only.
#include <memory>
#include <string>

#include <libnoise/module/perlin.h>

#include "platform/core/component.h"
#include "platform/render/tilemap.h"

namespace corvid {

class Tilemap;

class RandomMap : public Component {
 public:
  static constexpr int kMaxSide = 4096;

  int Width = 200, Height = 200;
  int Seed = 0;
  int OctaveCount = 2;
  double Lacunarity = 0, Frequency = 1, Persistence = 1;
  int ObSeed = 0;
  int ObOctaveCount = 2;
  double ObLacunarity = 0, ObFrequency = 1, ObPersistence = 1;
  std::shared_ptr<Tile> EarthTile, RiverTile, GrassTile, PlantTile, RockTile;
  float ThresholdRiver = 0.2f;
  float ThresholdGrass = 0.9f;
  float ThresholdEarth = 1;
  float PlantThreshold = 0.9f;
  float GrassRockThreshold = 0.92f;
  float EarthRockThreshold = 0.92f;
  noise::module::Perlin perlinTerrain;
  noise::module::Perlin perlinObject;

  // Clears, fills and exports. False, with the reason logged, for a size
  // outside 1..4096, a missing layer (cells before it stay filled) or an
  // export that fails; then nothing is exported.
  bool GenerateMap();
  // Fills the layers only (what GenerateMap does before exporting).
  bool FillLayers();
  void ClearMap();
  // Writes the block file; its path, or "" with the reason logged.
  std::string GenerateBlock();
  void ExportMiniMap();

  std::string MapName() const;
  // The object value with factor f at (column, row).
  double GetObPerlinValue(int factor, int column, int row);
};

// The map name used by the exporters: the exporting object's parent's name,
// or the object's own when it has no parent.
std::string ExportMapName(const Component& exporter);

// Sets Target of the first MiniMapScreenShot under `map` (inactive included) to `map`.
void PointScreenShotAt(SceneObject* map);

}  // namespace corvid
