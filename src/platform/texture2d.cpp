/*
 * Keeps the encoded bytes unchanged and takes only the picture size from the PNG header, without
 * decoding pixels or verifying a checksum.
 */
#include "platform/texture2d.h"

#include <cstdint>
#include <cstring>

namespace corvid {

Texture2D::Texture2D(std::string name, std::string bytes) : Object(std::move(name)), bytes_(std::move(bytes)) {
  if (!ReadPngSize(bytes_, &width_, &height_)) width_ = height_ = 0;
}

bool Texture2D::ReadPngSize(std::string_view bytes, int* width, int* height) {
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // signature, then the first chunk: length, "IHDR", width, height (big-endian)
  if (bytes.size() < 24 || std::memcmp(bytes.data(), kSignature, 8) != 0 ||
      std::memcmp(bytes.data() + 12, "IHDR", 4) != 0)
    return false;
  // Reads through unsigned char so that bytes from 0x80 up are not sign-extended; 00 00 01 00
  // gives 256.
  auto be32 = [&](size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
  };
  uint32_t w = be32(16), h = be32(20);
  // Both sizes must fit a positive int; on failure the outputs are left untouched.
  if (w == 0 || h == 0 || w > 0x7fffffff || h > 0x7fffffff) return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

}  // namespace corvid
