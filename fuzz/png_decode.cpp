// PNG pictures (map pictures, icon atlases, bundle textures): decoding either
// gives an image of the size it claims or throws PngError; nothing else may
// come out, and no picture may ask for more than the pixel bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/render/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    corvid::Image img = corvid::DecodePng(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.png");
    if (img.rgba.size() != size_t(img.width) * size_t(img.height) * 4) std::abort();
    if (int64_t(img.width) * img.height > corvid::kMaxImagePixels) std::abort();
  } catch (const corvid::PngError&) {
  }
  return 0;
}
