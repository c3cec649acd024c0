#pragma once
// A texture asset. Nothing is drawn here: a texture is its encoded bytes plus
// the size read from the PNG header (0 x 0 for bytes that are not a PNG).
#include <string>
#include <string_view>

#include "platform/object.h"

namespace corvid {

class Texture2D : public Object {
 public:
  Texture2D(std::string name, std::string bytes);

  int Width() const { return width_; }
  int Height() const { return height_; }
  const std::string& Bytes() const { return bytes_; }

  // The width and height of a PNG's IHDR chunk; false for anything else.
  static bool ReadPngSize(std::string_view bytes, int* width, int* height);

 private:
  std::string bytes_;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace corvid
