#pragma once
// Where the map tools write and the block-file text that other tools of the
// game read: "{root}/map/{name}.json" and "{root}/npc/npc_{name}.json", the
// root being "../etc" relative to the working folder unless set. Files are
// written beside their destination and renamed, so a failed export leaves
// the old file whole. Main thread only.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/error.h"
#include "platform/math/vector_int.h"

namespace corvid {

// An export that cannot be done; what() says why.
class MapExportError : public Error {
 public:
  using Error::Error;
};

class MapExport {
 public:
  static const std::string& Root();
  static void SetRoot(std::string root);  // "" restores "../etc"

  // Map names become file names: one plain name, no folder, no "..", no control characters.
  static bool IsValidMapName(std::string_view name);
  static std::string BlockFilePath(std::string_view mapName);  // MapExportError for a bad name
  static std::string NpcFilePath(std::string_view mapName);

  // The block file: rows from the lowest upward, each "[c,c,...]," and "\n",
  // the last one too; `grid` holds rows × columns cells of 0 or 1.
  static std::string BlockFileText(Vector2Int leftBottom, Vector2Int rightTop, const std::vector<uint8_t>& grid,
                                   int rows, int columns);
  // Writes the text to `path` (MapExportError on failure).
  static void WriteFile(const std::string& path, std::string_view text);
};

}  // namespace corvid
