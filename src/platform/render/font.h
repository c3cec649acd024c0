#pragma once
// Text drawn into pictures (UI snapshots) with FreeType: a chain of font
// files in which each character is looked up in order (a Latin font, then
// one with the Chinese characters), glyphs rendered as coverage masks at a
// pixel size and drawn through the rasteriser. Missing font files are
// skipped; with none at all text is not drawn, and Available() says so.
// Main thread, or one thread per TextRenderer.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math/color.h"
#include "platform/math/rect.h"

namespace corvid {

class Rasterizer;

class TextRenderer {
 public:
  // The fonts of deps/debian.txt: DejaVu Sans, then WenQuanYi Micro Hei.
  static std::vector<std::string> DefaultFontFiles();

  explicit TextRenderer(const std::vector<std::string>& files = DefaultFontFiles());
  ~TextRenderer();
  TextRenderer(const TextRenderer&) = delete;
  TextRenderer& operator=(const TextRenderer&) = delete;

  bool Available() const;
  // Draws UTF-8 `text` inside `box` (pixels, y up), from its top-left corner,
  // wrapping at the box's width and at line feeds; rich-text tags (<color>,
  // <link>, <b>, ...) are not drawn. Returns the lines drawn.
  int Draw(Rasterizer& r, std::string_view text, const Rect& box, int pixelSize, Color color);
  // Width in pixels of one line at `pixelSize`.
  float MeasureLine(std::string_view text, int pixelSize);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace corvid
