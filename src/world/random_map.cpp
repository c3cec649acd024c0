/*
 * Builds a tile map from noise and derives the blocked cells from it. FillLayers checks the size,
 * clears the layers, sets up both generators and decides cell by cell. GenerateBlock reads the
 * tiles back from the layers instead of reusing the noise, so it also works alone and takes in
 * tiles placed by other means. GenerateMap runs the two in that order and stops when the first
 * fails. The object generator is shared state: GetObPerlinValue reseeds it on each call.
 */
#include "world/random_map.h"

#include <algorithm>
#include <map>
#include <vector>

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "world/map_export.h"
#include "world/mini_map_screen_shot.h"

namespace corvid {

namespace {

void Configure(noise::module::Perlin& p, int seed, int octaves, double lacunarity, double frequency,
               double persistence) {
  p.SetSeed(seed);
  p.SetNoiseQuality(noise::QUALITY_FAST);
  // libnoise throws on an octave count outside its range, so the setting is clamped first.
  p.SetOctaveCount(std::clamp(octaves, 1, noise::module::PERLIN_MAX_OCTAVE));
  p.SetLacunarity(lacunarity);
  p.SetFrequency(frequency);
  p.SetPersistence(persistence);
}

// Perlin output can stray beyond -1..1, hence the clamp: -1.2 gives -0.1 and becomes 0, 0 gives
// 0.5, and 1 is cut to 0.999. That top value stays below the default ThresholdEarth of 1, so with
// the defaults each cell gets a terrain tile.
double Unit(double v) { return std::clamp((v + 1) * 0.5, 0.0, 0.999); }

}  // namespace

std::string ExportMapName(const Component& exporter) {
  SceneObject* parent = exporter.GetSceneObject()->Parent();
  return parent ? parent->Name() : exporter.Name();
}

void PointScreenShotAt(SceneObject* map) {
  if (!map) return;
  if (auto* shot = map->GetComponentInChildren<MiniMapScreenShot>(true)) shot->Target = map;
}

std::string RandomMap::MapName() const { return ExportMapName(*this); }

double RandomMap::GetObPerlinValue(int factor, int column, int row) {
  // With ObSeed 7 the factors 1, 2 and 3 give the seeds 7, 14 and 21. The other noise settings are
  // whatever FillLayers last configured.
  perlinObject.SetSeed(factor * ObSeed);
  return Unit(perlinObject.GetValue(column, 0, row));
}

void RandomMap::ClearMap() {
  for (Transform* child : GetTransform()->Children()) {
    Tilemap* layer = child->GetSceneObject()->GetComponent<Tilemap>();
    // A child without a Tilemap keeps its contents; a layer loses its tiles and its child objects.
    if (!layer) continue;
    Log::Warning("清空:" + child->GetSceneObject()->Name());
    layer->ClearAllTiles();
    while (child->ChildCount() > 0) Object::DestroyImmediate(child->GetChild(child->ChildCount() - 1)->GetSceneObject());
  }
}

bool RandomMap::FillLayers() {
  // Checked before ClearMap, so a bad size leaves the existing map untouched.
  if (Width < 1 || Height < 1 || Width > kMaxSide || Height > kMaxSide) {
    Log::Error("RandomMap: a map of " + std::to_string(Width) + " x " + std::to_string(Height) +
               " cells is outside 1..4096 a side");
    return false;
  }
  ClearMap();
  Configure(perlinTerrain, Seed, OctaveCount, Lacunarity, Frequency, Persistence);
  Configure(perlinObject, ObSeed, ObOctaveCount, ObLacunarity, ObFrequency, ObPersistence);
  std::map<std::string, Tilemap*, std::less<>> layers;
  for (Tilemap* layer : GetSceneObject()->GetComponentsInChildren<Tilemap>(true)) {
    layer->SetOrigin(Vector3Int(0, 0, 0));
    layer->SetSize(Vector3Int(Width, Height, 0));
    // The first layer of a name wins; a later namesake is resized but gets no tiles.
    layers.emplace(layer->Name(), layer);
  }
  auto find = [&](const char* name) -> Tilemap* {
    auto it = layers.find(name);
    return it == layers.end() ? nullptr : it->second;
  };
  Tilemap* terrain = find("Terrain");
  Tilemap* plant = find("Plant");
  Tilemap* rock = find("Rock");
  // A layer is demanded only when a cell needs it, so a map without "Plant" fails at the first
  // cell that calls for a plant.
  auto need = [&](Tilemap* layer, const char* name) {
    if (!layer) Log::Error(std::string("RandomMap: the map has no tile layer named \"") + name + "\"");
    return layer != nullptr;
  };
  for (int row = 0; row < Height; ++row) {
    for (int column = 0; column < Width; ++column) {
      const Vector3Int cell(column, row, 0);
      const double t = Unit(perlinTerrain.GetValue(column, 0, row));
      // The thresholds are upper bounds tested in turn: by default 0.1 is river, 0.5 grass and
      // 0.95 earth.
      if (t < ThresholdRiver) {
        if (!need(terrain, "Terrain")) return false;
        terrain->SetTile(cell, RiverTile);
      } else if (t < ThresholdGrass) {
        if (!need(terrain, "Terrain")) return false;
        terrain->SetTile(cell, GrassTile);
        if (GetObPerlinValue(1, column, row) > PlantThreshold) {
          if (!need(plant, "Plant")) return false;
          plant->SetTile(cell, PlantTile);
        }
        if (GetObPerlinValue(2, column, row) > GrassRockThreshold) {
          if (!need(rock, "Rock")) return false;
          rock->SetTile(cell, RockTile);
        }
      } else if (t < ThresholdEarth) {
        if (!need(terrain, "Terrain")) return false;
        terrain->SetTile(cell, EarthTile);
        if (GetObPerlinValue(3, column, row) > EarthRockThreshold) {
          if (!need(rock, "Rock")) return false;
          rock->SetTile(cell, RockTile);
        }
      }
    }
  }
  return true;
}

bool RandomMap::GenerateMap() { return FillLayers() && !GenerateBlock().empty(); }

std::string RandomMap::GenerateBlock() {
  // Checked again because this can be called without FillLayers, and a negative side would turn
  // into a huge buffer size.
  if (Width < 1 || Height < 1 || Width > kMaxSide || Height > kMaxSide) {
    Log::Error("RandomMap: a map of " + std::to_string(Width) + " x " + std::to_string(Height) +
               " cells is outside 1..4096 a side");
    return {};
  }
  std::vector<uint8_t> grid(size_t(Width) * size_t(Height), 0);
  for (Transform* child : GetTransform()->Children()) {
    const Tilemap* layer = child->GetSceneObject()->GetComponent<Tilemap>();
    if (!layer) continue;
    layer->ForEachTile([&](Vector3Int c, const Tile& tile) {
      // Tiles are matched by address, so another Tile object with the same look does not block.
      // One match on any layer is enough.
      const bool blocked = (RiverTile && &tile == RiverTile.get()) || (RockTile && &tile == RockTile.get());
      // Cells lie row by row: at Width 200, cell (3, 2) is entry 2 × 200 + 3 = 403. Layers may
      // hold tiles beyond the current size, which must not be written.
      if (blocked && c.x >= 0 && c.y >= 0 && c.x < Width && c.y < Height) grid[size_t(c.y) * size_t(Width) + size_t(c.x)] = 1;
    });
  }
  const std::string name = MapName();
  try {
    const std::string path = MapExport::BlockFilePath(name);
    const std::string text = MapExport::BlockFileText({0, 0}, {Width, Height}, grid, Height, Width);
    Log::Warning("生成:" + name + ".json");
    MapExport::WriteFile(path, text);
    return path;
  } catch (const MapExportError& e) {
    Log::Error(std::string("RandomMap: ") + e.what());
    return {};
  }
}

void RandomMap::ExportMiniMap() { PointScreenShotAt(GetSceneObject()); }

}  // namespace corvid
