#pragma once
// GridTilemap: exports a hand-made tile map (the tile layers under its grid
// object) as the block file "{root}/map/{map}.json". Cells of the layer named
// "Collider" are blocked; the box spans the tiles of every layer. Each layer's
// bounds shrink to its own tiles on the way; a layer without tiles is
// skipped, and with no tiles at all the file holds an empty grid at [0,0].
// Main thread only.
#include <string>

#include "platform/core/component.h"

namespace corvid {

class GridTilemap : public Component {
 public:
  // The file's path, or "" with the reason logged.
  std::string ExportMap();
  void ExportMiniMap();
};

}  // namespace corvid
