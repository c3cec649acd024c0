/*
 * Builds export paths under one shared root, formats the block file and writes text to disk. Both
 * path builders check the name first, so a caller learns of a bad one before anything is written.
 * Problems with names, folders and files are all reported as MapExportError.
 */
#include "world/map_export.h"

#include <filesystem>

#include "platform/core/file_util.h"

namespace corvid {

namespace {
// A function-local static is built on first use, so the root is ready even for calls made during
// static initialisation.
std::string& RootSlot() {
  static std::string root = "../etc";
  return root;
}
}  // namespace

const std::string& MapExport::Root() { return RootSlot(); }
void MapExport::SetRoot(std::string root) { RootSlot() = root.empty() ? "../etc" : std::move(root); }

bool MapExport::IsValidMapName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // Read as unsigned, bytes from 0x80 up stay above 0x20, so UTF-8 names pass.
  for (unsigned char c : name) {
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

std::string MapExport::BlockFilePath(std::string_view mapName) {
  if (!IsValidMapName(mapName))
    throw MapExportError("\"" + std::string(mapName) + "\" cannot name a map file (one plain name is needed)");
  return Root() + "/map/" + std::string(mapName) + ".json";
}

std::string MapExport::NpcFilePath(std::string_view mapName) {
  if (!IsValidMapName(mapName))
    throw MapExportError("\"" + std::string(mapName) + "\" cannot name a map file (one plain name is needed)");
  return Root() + "/npc/npc_" + std::string(mapName) + ".json";
}

std::string MapExport::BlockFileText(Vector2Int lb, Vector2Int rt, const std::vector<uint8_t>& grid, int rows,
                                     int columns) {
  std::string out;
  // A row takes 2 * columns + 3 characters: "[0,1,0]," and its newline are 9 for 3 columns. The 64
  // is a rough allowance for the rest.
  out.reserve(64 + size_t(rows) * (size_t(columns) * 2 + 3));
  out += "{\n";
  out += "\"left_buttom\" : [" + std::to_string(lb.x) + "," + std::to_string(lb.y) + "],\n";
  out += "\"right_top\" : [" + std::to_string(rt.x) + "," + std::to_string(rt.y) + "],\n";
  out += "\"grids\" : [\n";
  for (int r = 0; r < rows; ++r) {
    out += '[';
    for (int c = 0; c < columns; ++c) {
      if (c > 0) out += ',';
      out += grid[size_t(r) * size_t(columns) + size_t(c)] ? '1' : '0';
    }
    out += "],\n";
  }
  out += "]\n";
  out += "}\n";
  return out;
}

void MapExport::WriteFile(const std::string& path, std::string_view text) {
  std::error_code ec;
  const std::filesystem::path target(path);
  // An existing folder is no error, and a bare file name has no parent, which leaves `ec` clear.
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
  if (ec) throw MapExportError(path + ": cannot create the folder: " + ec.message());
  if (const Status written = WriteFileAtomic(path, text); !written) throw MapExportError(written.error());
}

}  // namespace corvid
