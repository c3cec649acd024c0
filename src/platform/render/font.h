#pragma once
// Text drawn into pictures (UI snapshots) with FreeType: a chain of font
// files in which each character is looked up in order (a Latin font, then
// one with the Chinese characters), glyphs rendered as coverage masks at a
// pixel size and drawn through the rasteriser. Missing font files are
// skipped; with none at all text is not drawn, and Available() says so.
// Rendered glyphs are kept per size, so a screen drawn again costs the
// blending alone. Main thread, or one thread per TextRenderer.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math/color.h"
#include "platform/math/rect.h"

namespace corvid {

class Rasterizer;

// Where the block of lines sits in its box.
enum class TextAnchor {
  UpperLeft, UpperCenter, UpperRight,
  MiddleLeft, MiddleCenter, MiddleRight,
  LowerLeft, LowerCenter, LowerRight
};

// What happens to text wider or taller than its box.
enum class TextOverflow {
  Wrap,      // lines break between words (inside a word only when it alone is too wide); every line is drawn
  Ellipsis,  // as Wrap, but the lines below the box are cut and the last one ends with "…"
  Overflow,  // no breaking: each line runs on past the box's side
};

struct TextStyle {
  int pixelSize = 14;
  Color color{1, 1, 1, 1};
  TextAnchor alignment = TextAnchor::UpperLeft;
  TextOverflow overflow = TextOverflow::Wrap;
};

class TextRenderer {
 public:
  // The fonts of deps/debian.txt: DejaVu Sans, then WenQuanYi Micro Hei; an
  // installed program's own copies (<prefix>/share/corvid/fonts) before the system's.
  static std::vector<std::string> DefaultFontFiles();

  explicit TextRenderer(const std::vector<std::string>& files = DefaultFontFiles());
  ~TextRenderer();
  TextRenderer(const TextRenderer&) = delete;
  TextRenderer& operator=(const TextRenderer&) = delete;

  bool Available() const;
  // The visible lines of UTF-8 `text` in a box `width` pixels wide and
  // `height` high, as Draw places them: rich-text tags (<color>, <b>, ...)
  // left out, invalid UTF-8 as U+FFFD (never read past the end).
  std::vector<std::u32string> Layout(std::string_view text, float width, float height, const TextStyle& style);
  // Draws `text` in `box` (pixels, y up). Returns the lines drawn.
  int Draw(Rasterizer& r, std::string_view text, const Rect& box, const TextStyle& style);
  // The same, top left, wrapping between words.
  int Draw(Rasterizer& r, std::string_view text, const Rect& box, int pixelSize, Color color);
  // Width in pixels of one line at `pixelSize`.
  float MeasureLine(std::string_view text, int pixelSize);
  // The distance between two baselines at `pixelSize`.
  static float LineHeight(int pixelSize) { return static_cast<float>(pixelSize) * 1.25f; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace corvid
