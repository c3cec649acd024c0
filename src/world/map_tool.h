#pragma once
// The map tools run headless, as `corvid map` does: generate a random block
// map (block file, NPC file, a picture of the layers) and render a mini-map
// rectangle from a map picture and an icon atlas. Every input is checked
// before anything is written; files are written beside their destination and
// renamed. Errors are MapToolError with a message that names the input.
// Main thread; an engine is made for the run when none exists.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/data/error.h"
#include "platform/render/image.h"
#include "platform/math/vector2.h"

namespace corvid {

class MapToolError : public Error {
 public:
  using Error::Error;
};

struct MapGenerateOptions {
  std::string name;
  int width = 0, height = 0;
  int seed = 0;
  // The generator's fields; the defaults make a varied map, where the
  // component's own (frequency 1 at whole-number cells) give a flat one.
  int octaves = 4;
  double lacunarity = 2, frequency = 0.04, persistence = 0.5;
  int obSeed = 1;
  int obOctaves = 2;
  double obLacunarity = 2, obFrequency = 0.35, obPersistence = 0.5;
  float thresholdRiver = 0.35f, thresholdGrass = 0.75f, thresholdEarth = 1;
  float plantThreshold = 0.7f, grassRockThreshold = 0.8f, earthRockThreshold = 0.75f;
  std::string out;      // the export root ("" for ../etc)
  std::string npcs;     // an NPC list file, "" for none
  std::string png;      // the picture to write, "" for none
  bool plain = false;   // the bare layers (as the game's mini-map shows them), no hatching, legend or frame
  int pixelsPerCell = 0;  // 0: the longer side near 1024 pixels
};

struct MapGenerateResult {
  std::string blockFile, npcFile, picture;
  int blocked = 0;  // blocked cells
  std::string note;  // what the picture had to leave out, "" when nothing
};

MapGenerateResult GenerateMapFiles(const MapGenerateOptions& options);

struct MiniMapIconSpec {
  Vector2 pos;
  int index = 0;
  float size = 0;  // world units; 0 takes the default
};

struct MiniMapRenderOptions {
  std::string map, icons, out;
  Vector2 player;
  bool whole = false;
  Vector2 mapSize;        // world units; zero takes the picture's size in pixels
  float view = 0;         // radar window width; 0 takes a quarter of the map's width
  int width = 512, height = 512;  // the rectangle in pixels
  int iconNum = 3;
  int playerIcon = 0;
  float iconSize = 0;     // world units; 0 takes a twentieth of the shown width
  std::vector<MiniMapIconSpec> extra;
  std::string blocks;     // a block file whose blocked cells are hatched; "" for none
  bool plain = false;     // the bare rectangle, as the game shows it: no legend, scale or coordinates
};

// Returns the picture, also written to options.out when that is set.
// `warnings` gets what the picture cannot show (a player or icon outside the
// map, a legend left out).
Image RenderMiniMapFile(const MiniMapRenderOptions& options, std::vector<std::string>* warnings = nullptr);

}  // namespace corvid
