#pragma once
// Textures. A Texture2D is a picture: its encoded bytes as loaded (from a
// bundle), its size read from the PNG header, and its RGBA pixels, decoded on
// first use. A RenderTexture is a colour target that cameras and the
// rasteriser draw into. Both are assets: whoever made them owns them. Main
// thread only (the pixel cache is filled lazily).
#include <memory>
#include <string>
#include <string_view>

#include "platform/render/image.h"
#include "platform/core/object.h"

namespace corvid {

class Texture : public Object {
 public:
  using Object::Object;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // The pixels to sample; an empty image when there are none (bytes that are not a PNG).
  virtual const Image& Pixels() const = 0;
};

class Texture2D : public Texture {
 public:
  Texture2D(std::string name, std::string bytes);
  Texture2D(std::string name, Image pixels);

  // Decoded at once; PngError names the file when it is missing or not a PNG.
  static std::shared_ptr<Texture2D> LoadFromFile(const std::string& path);

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  const std::string& Bytes() const { return bytes_; }
  const Image& Pixels() const override;
  // Why Pixels() is empty ("" when it is not).
  const std::string& DecodeError() const { return decode_error_; }
  Image& MutablePixels();

  // The width and height of a PNG's IHDR chunk; false for anything else.
  static bool ReadPngSize(std::string_view bytes, int* width, int* height);

 private:
  std::string bytes_;
  int width_ = 0;
  int height_ = 0;
  mutable Image pixels_;
  mutable bool decoded_ = false;
  mutable std::string decode_error_;
};

class RenderTexture : public Texture {
 public:
  // std::invalid_argument for a side outside 1..kMaxImageSide.
  RenderTexture(int width, int height, int depth_bits = 16, std::string name = "RenderTexture");

  // A texture from the shared pool (one of that size and depth when free, else
  // new). Destroying one takes it out of the pool, to be freed at the next call.
  static RenderTexture* GetTemporary(int width, int height, int depth_bits = 16);
  // Gives it back; the pool keeps it for the next GetTemporary. Null does nothing.
  static void ReleaseTemporary(RenderTexture* texture);
  // Frees every pooled texture not in use (tests' reset).
  static void ReleaseAllTemporary();

  int Width() const override { return image_.width; }
  int Height() const override { return image_.height; }
  int Depth() const { return depth_bits_; }
  const Image& Pixels() const override { return image_; }
  Image& Target() { return image_; }

 private:
  Image image_;
  int depth_bits_;
};

}  // namespace corvid
