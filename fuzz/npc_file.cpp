// NPC list files (`corvid map generate --npcs FILE`): any text is either
// refused with a MapToolError naming the file, before anything is written,
// or becomes the NPC file of a small generated map.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "world/map_tool.h"

using namespace corvid;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string npcs = fuzz::ScratchDir() + "/npcs.json";
  fuzz::WriteBytes(npcs, std::string_view(reinterpret_cast<const char*>(data), size));
  MapGenerateOptions options;
  options.name = "fuzz";
  options.width = 6;
  options.height = 4;
  options.seed = 7;
  options.out = fuzz::ScratchDir() + "/out";
  options.npcs = npcs;
  try {
    (void)GenerateMapFiles(options);
  } catch (const MapToolError&) {
  }
  return 0;
}
