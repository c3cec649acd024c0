/*
 * Loads PNG pictures lazily and lends out reusable render targets. A picture built from bytes
 * reads only the header for its size; the pixels are decoded at the first Pixels() call, so a PNG
 * with a good header but broken data reports a size and still has no pixels. Temporary targets
 * belong to the pool, and callers borrow raw pointers between GetTemporary and ReleaseTemporary.
 */
#include "platform/render/texture2d.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/core/file_util.h"

namespace corvid {

Texture2D::Texture2D(std::string name, std::string bytes) : Texture(std::move(name)), bytes_(std::move(bytes)) {
  if (!ReadPngSize(bytes_, &width_, &height_)) width_ = height_ = 0;
}

// The size is read before pixels is moved from, because members initialise in declaration order
// and width_ and height_ are declared before pixels_.
Texture2D::Texture2D(std::string name, Image pixels)
    : Texture(std::move(name)), width_(pixels.width), height_(pixels.height), pixels_(std::move(pixels)),
      decoded_(true) {}

std::shared_ptr<Texture2D> Texture2D::LoadFromFile(const std::string& path) {
  return std::make_shared<Texture2D>(path, ReadPngFile(path));
}

const Image& Texture2D::Pixels() const {
  if (!decoded_) {
    // Set before the attempt, so bytes that failed to decode are not tried again at each call;
    // pixels_ then stays empty.
    decoded_ = true;
    try {
      pixels_ = DecodePng(bytes_, Name());
    } catch (const PngError& e) {
      decode_error_ = e.what();
    }
  }
  return pixels_;
}

Image& Texture2D::MutablePixels() {
  // Decodes first, as a later Pixels() call would otherwise overwrite the caller's edits.
  Pixels();
  return pixels_;
}

bool Texture2D::ReadPngSize(std::string_view bytes, int* width, int* height) {
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // signature, then the first chunk: length, "IHDR", width, height (big-endian)
  if (bytes.size() < 24 || std::memcmp(bytes.data(), kSignature, 8) != 0 ||
      std::memcmp(bytes.data() + 12, "IHDR", 4) != 0)
    return false;
  auto be32 = [&](size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
  };
  uint32_t w = be32(16), h = be32(20);
  // A side above 0x7fffffff would not fit the int results.
  if (w == 0 || h == 0 || w > 0x7fffffff || h > 0x7fffffff) return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

RenderTexture::RenderTexture(int width, int height, int depth_bits, std::string name)
    : Texture(std::move(name)), image_(width, height), depth_bits_(depth_bits) {}

namespace {
struct Pooled {
  // Held by pointer, so a borrowed texture keeps its address when the vector grows or closes a
  // gap.
  std::unique_ptr<RenderTexture> texture;
  bool in_use = false;
};
std::vector<Pooled>& Pool() {
  static std::vector<Pooled> pool;
  return pool;
}
}  // namespace

RenderTexture* RenderTexture::GetTemporary(int width, int height, int depth_bits) {
  // A pooled texture that was destroyed reads as none to its holders: it is
  // freed here rather than handed out dead, or kept in use by nobody.
  std::erase_if(Pool(), [](const Pooled& p) { return !p.texture->Alive(); });
  for (Pooled& p : Pool()) {
    if (!p.in_use && p.texture->Width() == width && p.texture->Height() == height &&
        p.texture->Depth() == depth_bits) {
      p.in_use = true;
      // Wipes what the previous borrower drew.
      p.texture->Target().Fill(Color32(0, 0, 0, 0));
      return p.texture.get();
    }
  }
  Pool().push_back({std::make_unique<RenderTexture>(width, height, depth_bits, "TempBuffer"), true});
  return Pool().back().texture.get();
}

void RenderTexture::ReleaseTemporary(RenderTexture* texture) {
  for (Pooled& p : Pool())
    if (p.texture.get() == texture) p.in_use = false;
}

void RenderTexture::ReleaseAllTemporary() {
  auto& pool = Pool();
  // Live targets still on loan stay, since their borrowers hold raw pointers to them.
  std::erase_if(pool, [](const Pooled& p) { return !p.in_use || !p.texture->Alive(); });
}

}  // namespace corvid
