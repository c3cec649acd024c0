#pragma once
// RGBA images with 8 bits per channel, and their PNG form (libpng). The rows
// run top to bottom, as in the file; Pixel(x, y) counts y from the top.
// Decoding refuses, by name, bytes that are not a PNG, a PNG that is cut
// short, and pictures beyond kMaxImagePixels (so a hostile header cannot ask
// for gigabytes). Any thread; an Image is a plain value.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/error.h"
#include "platform/math/color.h"

namespace corvid {

inline constexpr int kMaxImageSide = 16384;
inline constexpr int64_t kMaxImagePixels = int64_t{1} << 26;  // 256 MiB of RGBA

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4 bytes

  Image() = default;
  // Filled with `fill`. std::invalid_argument for a side below 1 or a picture too large.
  Image(int width, int height, Color32 fill = Color32(0, 0, 0, 0));

  bool Empty() const { return width <= 0 || height <= 0; }
  uint8_t* Row(int y) { return rgba.data() + size_t(y) * size_t(width) * 4; }
  const uint8_t* Row(int y) const { return rgba.data() + size_t(y) * size_t(width) * 4; }
  Color32 Pixel(int x, int y) const {
    const uint8_t* p = Row(y) + size_t(x) * 4;
    return Color32(p[0], p[1], p[2], p[3]);
  }
  void SetPixel(int x, int y, Color32 c) {
    uint8_t* p = Row(y) + size_t(x) * 4;
    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
  }
  void Fill(Color32 c);
};

// A PNG that cannot be read or written. what() names the file (or "<memory>").
class PngError : public Error {
 public:
  using Error::Error;
};

// `name` only labels the error message.
Image DecodePng(std::string_view bytes, std::string_view name = "<memory>");
std::string EncodePng(const Image& image);

// Reads and decodes a file; PngError names it when it is missing or bad.
Image ReadPngFile(const std::string& path);
// Writes beside `path` and renames over it, so a reader (or a crash) sees the
// old file or the new one, never half of one. Creates missing folders.
void WritePngFile(const std::string& path, const Image& image);

}  // namespace corvid
