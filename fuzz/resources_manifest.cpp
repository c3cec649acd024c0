// Arbitrary text as "assets_manifest.json": a clear error or tables, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "resources/resource_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    corvid::ResourceManager::ReadManifestText(text, "Lua64");
    corvid::ResourceManager::GetLuaFiles("Lua64");
  } catch (const corvid::ResourceError&) {
  }
  corvid::ResourceManager::Reset();
  return 0;
}
