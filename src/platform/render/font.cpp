/*
 * Lays out rich UTF-8 text in a box and blends its glyphs into a picture. Layout strips tags,
 * decodes the text, splits it at newlines, breaks each paragraph to the width and shortens the
 * result where an ellipsis is asked for; Draw places those lines by their anchor and paints them
 * glyph by glyph. Measuring and drawing share one glyph cache, so a line is painted with the same
 * advances it was broken with. The cache works at a current pixel size kept in Impl, so SetSize
 * has to run before a width or glyph is asked for.
 */
#include "platform/render/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <filesystem>
#include <unordered_map>

#include "platform/render/rasterizer.h"

namespace corvid {

namespace {

// Decodes one UTF-8 code point; invalid bytes read as U+FFFD, one byte each.
char32_t NextCodePoint(std::string_view s, size_t& i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  // True when byte i + k exists and has the form 10xxxxxx. The length test comes first, so a
  // sequence cut off by the end of the text is not read past it.
  auto cont = [&](size_t k) { return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80; };
  if (c < 0x80) {
    ++i;
    return c;
  }
  // Lead bytes 0xC0 and 0xC1 could only begin overlong forms of ASCII, so two-byte sequences start
  // at 0xC2.
  if ((c & 0xE0) == 0xC0 && c >= 0xC2 && cont(1)) {
    char32_t cp = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F);
    i += 2;
    return cp;
  }
  if ((c & 0xF0) == 0xE0 && cont(1) && cont(2)) {
    // The bytes E4 B8 AD give 0x4000 | 0xE00 | 0x2D = U+4E2D.
    char32_t cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
    i += 3;
    // Overlong forms and surrogate halves are not characters.
    return cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF) ? 0xFFFD : cp;
  }
  if ((c & 0xF8) == 0xF0 && cont(1) && cont(2) && cont(3)) {
    char32_t cp = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
    i += 4;
    // Four bytes hold 21 bits and so could reach 0x1FFFFF, hence the check at both ends of the
    // range.
    return cp < 0x10000 || cp > 0x10FFFF ? 0xFFFD : cp;
  }
  // A stray continuation byte, a bad lead byte or a broken sequence moves on by one byte, so
  // decoding picks up again at the next valid character.
  ++i;
  return 0xFFFD;
}

// The visible text of rich text: tags between < and > are left out.
std::u32string VisibleText(std::string_view text) {
  std::u32string out;
  // Each code point takes at least one byte, so the byte count is enough room.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '<') {
      const size_t close = text.find('>', i);
      // A tag counts only when its '>' comes at most 63 bytes after the '<'. Otherwise the '<' is
      // ordinary text, as in "a < b".
      if (close != std::string_view::npos && close - i < 64) {
        i = close + 1;
        continue;
      }
    }
    const char32_t cp = NextCodePoint(text, i);
    if (cp != '\r') out.push_back(cp);  // a line end of two characters is one
  }
  return out;
}

bool IsSpace(char32_t c) { return c == ' ' || c == '\t' || c == 0x3000; }
// Scripts written without spaces between words break between any two characters.
bool BreaksAnywhere(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x0E00 && c <= 0x0E7F);
}

constexpr char32_t kEllipsis = 0x2026;

}  // namespace

struct TextRenderer::Impl {
  // One rendered character: the pen advance in pixels, the bitmap's offset from pen and baseline,
  // and pitch * rows bytes of coverage. The mask stays empty when there is nothing to paint, as
  // for a space, while the advance still counts.
  struct Glyph {
    float advance = 0;
    int left = 0, top = 0, width = 0, rows = 0, pitch = 0;
    std::vector<unsigned char> mask;
  };
  FT_Library library = nullptr;
  std::vector<FT_Face> faces;
  int size = 0;
  // (size << 21 | code point) -> its rendering at that size.
  std::unordered_map<uint64_t, Glyph> glyphs;
  static constexpr size_t kMaxGlyphs = 16384;

  ~Impl() {
    // Faces go before the library, because FT_Done_FreeType destroys the faces still open in it
    // and their pointers would then dangle.
    for (FT_Face f : faces) FT_Done_Face(f);
    if (library) FT_Done_FreeType(library);
  }
  void SetSize(int px) {
    if (px == size) return;
    size = px;
    // All faces change together, so whichever one FaceFor picks renders at the size the cache key
    // names. A width of 0 means the same as the height.
    for (FT_Face f : faces) FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(px));
  }
  // The first face that has the character (the first one draws its box otherwise).
  FT_Face FaceFor(char32_t cp) {
    for (FT_Face f : faces)
      if (FT_Get_Char_Index(f, cp) != 0) return f;
    return faces.empty() ? nullptr : faces.front();
  }
  // Gives the cached glyph at the current size, rendering it on first use. The reference lasts
  // only until the next call that may add a glyph, since a full cache is emptied, so callers copy
  // the advance or finish with the glyph first.
  const Glyph& GlyphOf(char32_t cp) {
    // Code points end at 0x10FFFF, below 1 << 21, so size and character cannot overlap: 'A' at 14
    // pixels is 14 * 2097152 + 65 = 29360193.
    const uint64_t key = (static_cast<uint64_t>(size) << 21) | cp;
    auto it = glyphs.find(key);
    if (it != glyphs.end()) return it->second;
    if (glyphs.size() >= kMaxGlyphs) glyphs.clear();  // a bound on text of many sizes and scripts
    Glyph g;
    // The advance kept if no face can load the character: 7 pixels at size 14. That result is
    // cached too, so the load is not tried again.
    g.advance = static_cast<float>(size) / 2;
    FT_Face f = FaceFor(cp);
    if (f && FT_Load_Char(f, cp, FT_LOAD_RENDER) == 0) {
      const FT_GlyphSlot slot = f->glyph;
      // FreeType gives advances in 64ths of a pixel: 576 is 9 pixels.
      g.advance = static_cast<float>(slot->advance.x) / 64.0f;
      const FT_Bitmap& bm = slot->bitmap;
      // Only 8-bit grey bitmaps stored from the top row down (positive pitch) fit the mask; other
      // glyphs keep just their advance.
      if (bm.buffer && bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.pitch > 0) {
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.width = static_cast<int>(bm.width);
        g.rows = static_cast<int>(bm.rows);
        g.pitch = bm.pitch;
        // The slot's buffer is reused by the face's next load, so the bytes are copied, row
        // padding included, to match the stored pitch.
        g.mask.assign(bm.buffer, bm.buffer + static_cast<size_t>(bm.pitch) * bm.rows);
      }
    }
    return glyphs.emplace(key, std::move(g)).first->second;
  }
  float Width(const std::u32string& s, size_t from, size_t to) {
    float w = 0;
    for (size_t i = from; i < to; ++i) w += GlyphOf(s[i]).advance;
    return w;
  }

  // Greedy breaking of one paragraph at word boundaries.
  void Break(const std::u32string& p, float width, std::vector<std::u32string>& out) {
    std::u32string line;
    float line_w = 0;
    size_t i = 0;
    auto flush = [&] {
      while (!line.empty() && IsSpace(line.back())) line_w -= GlyphOf(line.back()).advance, line.pop_back();
      // Trailing spaces are gone by now, so they do not shift centred or right-aligned lines.
      out.push_back(std::move(line));
      line.clear();
      line_w = 0;
    };
    while (i < p.size()) {
      size_t end = i + 1;  // one token: a run of spaces, one character that breaks anywhere, or a word
      if (IsSpace(p[i])) {
        while (end < p.size() && IsSpace(p[end])) ++end;
      } else if (!BreaksAnywhere(p[i])) {
        while (end < p.size() && !IsSpace(p[end]) && !BreaksAnywhere(p[end])) ++end;
      }
      const float w = Width(p, i, end);
      if (IsSpace(p[i])) {
        // Spaces at the start of a line are dropped, both after a break and at the start of the
        // paragraph.
        if (!line.empty()) line.append(p, i, end - i), line_w += w;
      } else if (line_w + w <= width || line.empty()) {
        if (line.empty() && w > width) {
          // A word wider than the box alone: broken between characters.
          for (size_t k = i; k < end; ++k) {
            const float a = GlyphOf(p[k]).advance;
            // With a width of 100 and five characters of 30, the fourth would reach 120, so the
            // lines hold three and two. The test for an empty line puts at least one character on
            // each, even at width 0, so the loop cannot emit empty lines.
            if (!line.empty() && line_w + a > width) flush();
            line.push_back(p[k]);
            line_w += a;
          }
        } else {
          line.append(p, i, end - i);
          line_w += w;
        }
      } else {
        // The line is empty after this, so the retried token takes the branch above and the loop
        // moves on.
        flush();
        continue;  // the same token starts the next line
      }
      i = end;
    }
    // Also gives an empty paragraph its one empty line, which keeps blank lines in the text.
    flush();
  }
};

std::vector<std::string> TextRenderer::DefaultFontFiles() {
  // An installed corvid carries its fonts in share/corvid/fonts beside its
  // bin/ (cmake --install puts them there), so that it draws text on a machine
  // without the font packages; a program in the build tree uses the system's.
  static const std::vector<std::string> files = [] {
    const char* const system[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                  "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"};
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    std::vector<std::string> out;
    for (const char* path : system) {
      // For a program at /opt/x/bin/app this is /opt/x/share/corvid/fonts/ and the font's file
      // name.
      const std::filesystem::path own =
          (exe.parent_path() / "../share/corvid/fonts" / std::filesystem::path(path).filename()).lexically_normal();
      out.push_back(!ec && std::filesystem::is_regular_file(own, ec) ? own.string() : path);
      ec.clear();
    }
    return out;
  }();
  return files;
}

TextRenderer::TextRenderer(const std::vector<std::string>& files) : impl_(std::make_unique<Impl>()) {
  if (FT_Init_FreeType(&impl_->library) != 0) {
    // A null library tells the destructor there is nothing to release; with no faces, Available()
    // is false.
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
  if (!Available() || pixelSize <= 0 || pixelSize > 512) return 0;
  impl_->SetSize(pixelSize);
  const std::u32string visible = VisibleText(text);
  // Newlines are not split here: one would count as a further character.
  return impl_->Width(visible, 0, visible.size());
}

std::vector<std::u32string> TextRenderer::Layout(std::string_view text, float width, float height,
                                                 const TextStyle& style) {
  std::vector<std::u32string> lines;
  if (!Available() || style.pixelSize <= 0 || style.pixelSize > 512) return lines;
  impl_->SetSize(style.pixelSize);
  const std::u32string visible = VisibleText(text);
  // The <= lets text that ends in a newline yield a last empty line, and empty text yield one
  // line.
  for (size_t start = 0; start <= visible.size();) {
    size_t end = visible.find(U'\n', start);
    if (end == std::u32string::npos) end = visible.size();
    std::u32string paragraph = visible.substr(start, end - start);
    if (style.overflow == TextOverflow::Overflow) lines.push_back(std::move(paragraph));
    else impl_->Break(paragraph, std::max(0.0f, width), lines);
    start = end + 1;
  }
  if (style.overflow == TextOverflow::Ellipsis) {
    // At size 16 a line takes 20 pixels, so a height of 70 gives 3.5 and keeps 3 lines. At least
    // one line stays, however low the box.
    const size_t fit = std::max<size_t>(1, static_cast<size_t>(std::floor(height / LineHeight(style.pixelSize))));
    if (lines.size() > fit) {
      lines.resize(fit);
      std::u32string& last = lines.back();
      // The last line gives up characters until the ellipsis fits beside them; in a very narrow
      // box the ellipsis stands alone.
      const float dots = impl_->GlyphOf(kEllipsis).advance;
      while (!last.empty() && impl_->Width(last, 0, last.size()) + dots > width) last.pop_back();
      while (!last.empty() && IsSpace(last.back())) last.pop_back();
      last.push_back(kEllipsis);
    }
  }
  return lines;
}

int TextRenderer::Draw(Rasterizer& r, std::string_view text, const Rect& box, int pixelSize, Color color) {
  TextStyle style;
  style.pixelSize = pixelSize;
  style.color = color;
  return Draw(r, text, box, style);
}

int TextRenderer::Draw(Rasterizer& r, std::string_view text, const Rect& box, const TextStyle& style) {
  // Layout also sets the pixel size that the Width and GlyphOf calls below rely on, so it has to
  // come first.
  const std::vector<std::u32string> lines = Layout(text, box.width, box.height, style);
  if (lines.empty()) return 0;
  const float line_height = LineHeight(style.pixelSize);
  const float ascent = static_cast<float>(style.pixelSize) * 0.95f;
  // Relies on TextAnchor listing its rows of three in order: MiddleRight is 5, so column 2 and row
  // 1.
  const int column = static_cast<int>(style.alignment) % 3, row = static_cast<int>(style.alignment) / 3;
  // Three lines at size 20 make 25 * 2 + 24 = 74 pixels. In a box 100 high, the middle row then
  // starts 13 below the top.
  const float block = line_height * static_cast<float>(lines.size() - 1) + static_cast<float>(style.pixelSize) * 1.2f;
  float top = box.yMax();  // y up: the first line hangs from the top
  if (row == 1) top = box.yMax() - (box.height - block) / 2;
  else if (row == 2) top = box.yMin() + block;
  float baseline = top - ascent;
  for (const std::u32string& line : lines) {
    float x = box.xMin();
    if (column != 0) {
      const float w = impl_->Width(line, 0, line.size());
      x = column == 1 ? box.xMin() + (box.width - w) / 2 : box.xMax() - w;
    }
    for (char32_t cp : line) {
      // The pen stays fractional and is rounded only for each glyph's position, so rounding errors
      // do not add up along the line.
      const Impl::Glyph& g = impl_->GlyphOf(cp);
      if (!g.mask.empty()) {
        // Rows come top to bottom; the glyph's top is `top` above the baseline.
        r.DrawAlphaMask(g.mask.data(), g.width, g.rows, g.pitch, static_cast<int>(std::lround(x)) + g.left,
                        static_cast<int>(std::lround(baseline)) + g.top, style.color);
      }
      x += g.advance;
    }
    baseline -= line_height;
  }
  return static_cast<int>(lines.size());
}

}  // namespace corvid
