// Text of the UI (whatever the scripts and templates give a label): laid out
// and drawn at any size, width and overflow mode, valid UTF-8 or not. Every
// character that comes out is a code point (invalid bytes become U+FFFD),
// and there are never more lines than the text can make.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/math/rect.h"
#include "platform/render/font.h"
#include "platform/render/image.h"
#include "platform/render/rasterizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  static corvid::TextRenderer fonts;
  corvid::TextStyle style;
  style.pixelSize = 1 + data[0] % 64;
  style.overflow = static_cast<corvid::TextOverflow>(data[1] % 3);
  style.alignment = static_cast<corvid::TextAnchor>(data[1] / 3 % 9);
  const float width = static_cast<float>(data[2]) * 2, height = static_cast<float>(data[3]) * 2;
  const std::string_view text(reinterpret_cast<const char*>(data + 4), size - 4);
  const auto lines = fonts.Layout(text, width, height, style);
  size_t chars = 0;
  for (const auto& line : lines) {
    for (char32_t c : line) {
      if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) std::abort();
    }
    chars += line.size();
  }
  if (fonts.Available() && lines.size() > text.size() + 2) std::abort();
  if (chars > text.size() + 1) std::abort();  // one "…" at the most beyond the bytes
  corvid::Image image(64, 64);
  corvid::Rasterizer r(image);
  fonts.Draw(r, text, corvid::Rect(0, 0, width, height), style);
  return 0;
}
