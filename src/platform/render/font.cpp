#include "platform/render/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <filesystem>

#include "platform/render/rasterizer.h"

namespace corvid {

namespace {

// Decodes one UTF-8 code point; invalid bytes read as U+FFFD, one byte each.
char32_t NextCodePoint(std::string_view s, size_t& i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  auto cont = [&](size_t k) { return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80; };
  if (c < 0x80) {
    ++i;
    return c;
  }
  if ((c & 0xE0) == 0xC0 && cont(1)) {
    char32_t cp = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F);
    i += 2;
    return cp;
  }
  if ((c & 0xF0) == 0xE0 && cont(1) && cont(2)) {
    char32_t cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
    i += 3;
    return cp;
  }
  if ((c & 0xF8) == 0xF0 && cont(1) && cont(2) && cont(3)) {
    char32_t cp = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
    i += 4;
    return cp;
  }
  ++i;
  return 0xFFFD;
}

// The visible text of rich text: tags between < and > are left out.
std::u32string VisibleText(std::string_view text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '<') {
      const size_t close = text.find('>', i);
      if (close != std::string_view::npos && close - i < 64) {
        i = close + 1;
        continue;
      }
    }
    out.push_back(NextCodePoint(text, i));
  }
  return out;
}

}  // namespace

struct TextRenderer::Impl {
  FT_Library library = nullptr;
  std::vector<FT_Face> faces;
  int size = 0;

  ~Impl() {
    for (FT_Face f : faces) FT_Done_Face(f);
    if (library) FT_Done_FreeType(library);
  }
  void SetSize(int px) {
    if (px == size) return;
    size = px;
    for (FT_Face f : faces) FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(px));
  }
  // The first face that has the character (the last one draws its box otherwise).
  FT_Face FaceFor(char32_t cp) {
    for (FT_Face f : faces)
      if (FT_Get_Char_Index(f, cp) != 0) return f;
    return faces.empty() ? nullptr : faces.front();
  }
  float Advance(char32_t cp) {
    FT_Face f = FaceFor(cp);
    if (!f || FT_Load_Char(f, cp, FT_LOAD_DEFAULT) != 0) return static_cast<float>(size) / 2;
    return static_cast<float>(f->glyph->advance.x) / 64.0f;
  }
};

std::vector<std::string> TextRenderer::DefaultFontFiles() {
  return {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"};
}

TextRenderer::TextRenderer(const std::vector<std::string>& files) : impl_(std::make_unique<Impl>()) {
  if (FT_Init_FreeType(&impl_->library) != 0) {
    impl_->library = nullptr;
    return;
  }
  for (const auto& file : files) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) continue;
    FT_Face face = nullptr;
    if (FT_New_Face(impl_->library, file.c_str(), 0, &face) == 0) impl_->faces.push_back(face);
  }
}

TextRenderer::~TextRenderer() = default;

bool TextRenderer::Available() const { return !impl_->faces.empty(); }

float TextRenderer::MeasureLine(std::string_view text, int pixelSize) {
  if (!Available() || pixelSize <= 0) return 0;
  impl_->SetSize(pixelSize);
  float w = 0;
  for (char32_t cp : VisibleText(text)) w += impl_->Advance(cp);
  return w;
}

int TextRenderer::Draw(Rasterizer& r, std::string_view text, const Rect& box, int pixelSize, Color color) {
  if (!Available() || pixelSize <= 0 || pixelSize > 512) return 0;
  impl_->SetSize(pixelSize);
  const float line_height = static_cast<float>(pixelSize) * 1.25f;
  const float ascent = static_cast<float>(pixelSize) * 0.95f;
  float x = box.xMin();
  float baseline = box.yMax() - ascent;  // y up: the first line hangs from the top
  int lines = 1;
  for (char32_t cp : VisibleText(text)) {
    if (cp == '\n') {
      x = box.xMin();
      baseline -= line_height;
      ++lines;
      continue;
    }
    FT_Face face = impl_->FaceFor(cp);
    if (!face || FT_Load_Char(face, cp, FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot g = face->glyph;
    const float advance = static_cast<float>(g->advance.x) / 64.0f;
    if (x + advance > box.xMax() && x > box.xMin()) {  // wrap
      x = box.xMin();
      baseline -= line_height;
      ++lines;
    }
    if (baseline + ascent < box.yMin()) break;  // below the box
    const FT_Bitmap& bm = g->bitmap;
    if (bm.buffer && bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.pitch > 0) {
      // Rows come top to bottom; the glyph's top is bitmap_top above the baseline.
      const int left = static_cast<int>(std::lround(x)) + g->bitmap_left;
      const int top = static_cast<int>(std::lround(baseline)) + g->bitmap_top;
      r.DrawAlphaMask(bm.buffer, static_cast<int>(bm.width), static_cast<int>(bm.rows), bm.pitch, left, top, color);
    }
    x += advance;
  }
  return lines;
}

}  // namespace corvid
