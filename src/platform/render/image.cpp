/*
 * Converts between RGBA pixels in memory and PNG bytes or files. The file functions are thin
 * layers over DecodePng and EncodePng, which use libpng's simplified interface and turn its
 * failures into PngError. Sizes are checked before pixel memory is allocated, both for new images
 * and for decoded ones.
 */
#include "platform/render/image.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/core/file_util.h"

namespace corvid {

namespace {

// The pixel limit is tighter than two full sides: 16384 x 4096 is exactly 1 << 26 and passes,
// 16384 x 4097 does not. The product is taken in 64 bits so that it cannot overflow.
void CheckSize(int width, int height, std::string_view name) {
  if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide ||
      int64_t(width) * int64_t(height) > kMaxImagePixels)
    throw std::invalid_argument(std::string(name) + ": a picture of " + std::to_string(width) + " x " +
                                std::to_string(height) + " pixels is outside 1.." +
                                std::to_string(kMaxImageSide) + " a side");
}

// png_image_free on every way out.
struct PngImage {
  png_image image;
  PngImage() {
    // libpng expects a zeroed structure with the version set before its first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
  }
  ~PngImage() { png_image_free(&image); }
};

}  // namespace

Image::Image(int w, int h, Color32 fill) {
  CheckSize(w, h, "image");
  width = w;
  height = h;
  rgba.resize(size_t(w) * size_t(h) * 4);
  Fill(fill);
}

void Image::Fill(Color32 c) {
  // Written as i + 3 < size so that an empty buffer does not wrap around below zero.
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    rgba[i] = c.r, rgba[i + 1] = c.g, rgba[i + 2] = c.b, rgba[i + 3] = c.a;
  }
}

Image DecodePng(std::string_view bytes, std::string_view name) {
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0)
    throw PngError(std::string(name) + ": not a PNG file");
  PngImage png;
  // Reads only the header, so the size can be judged before room is made for the pixels.
  if (!png_image_begin_read_from_memory(&png.image, bytes.data(), bytes.size()))
    throw PngError(std::string(name) + ": not a readable PNG (" + png.image.message + ")");
  if (png.image.width < 1 || png.image.height < 1 || png.image.width > uint32_t(kMaxImageSide) ||
      png.image.height > uint32_t(kMaxImageSide) ||
      int64_t(png.image.width) * int64_t(png.image.height) > kMaxImagePixels)
    throw PngError(std::string(name) + ": a PNG of " + std::to_string(png.image.width) + " x " +
                   std::to_string(png.image.height) + " pixels is too large");
  // Set after the header is read, which fills in the file's own format; libpng then converts grey,
  // palette or 16-bit pictures to 8-bit RGBA.
  png.image.format = PNG_FORMAT_RGBA;
  Image out;
  out.width = int(png.image.width);
  out.height = int(png.image.height);
  out.rgba.resize(PNG_IMAGE_SIZE(png.image));
  // A row stride of 0 means tightly packed rows, as Image::Row expects.
  if (!png_image_finish_read(&png.image, nullptr, out.rgba.data(), 0, nullptr))
    throw PngError(std::string(name) + ": damaged or truncated PNG (" + png.image.message + ")");
  return out;
}

std::string EncodePng(const Image& image) {
  // The fields are public and may disagree. libpng is not told the buffer's length and would read
  // width * height * 4 bytes regardless.
  if (image.Empty() || image.rgba.size() != size_t(image.width) * size_t(image.height) * 4)
    throw PngError("cannot encode an empty or inconsistent image");
  PngImage png;
  png.image.width = uint32_t(image.width);
  png.image.height = uint32_t(image.height);
  png.image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // This pass only measures the output; the next one writes it and stores the final length in
  // size.
  if (!png_image_write_get_memory_size(png.image, size, 0, image.rgba.data(), 0, nullptr))
    throw PngError(std::string("PNG encoding failed (") + png.image.message + ")");
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&png.image, out.data(), &size, 0, image.rgba.data(), 0, nullptr))
    throw PngError(std::string("PNG encoding failed (") + png.image.message + ")");
  out.resize(size);
  return out;
}

Image ReadPngFile(const std::string& path) {
  auto bytes = ReadWholeFile(path);
  if (!bytes) throw PngError(path + ": " + bytes.error());
  return DecodePng(*bytes, path);
}

void WritePngFile(const std::string& path, const Image& image) {
  // Encoding comes first, so an image that cannot be encoded leaves the disk untouched.
  std::string bytes = EncodePng(image);
  std::error_code ec;
  const std::filesystem::path target(path);
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
  if (ec) throw PngError(path + ": cannot create the folder: " + ec.message());
  if (const Status written = WriteFileAtomic(path, bytes); !written) throw PngError(written.error());
}

}  // namespace corvid
