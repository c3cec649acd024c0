// Screens laid out by scripts: rectangle anchors, pivots and offsets, text
// broken between words or cut with an ellipsis, colours and alignment, all
// as the snapshot draws them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/core/engine_loop.h"
#include "platform/core/log.h"
#include "platform/core/process_state.h"
#include "platform/core/scene_object.h"
#include "platform/input/input.h"
#include "platform/lua/lua_class.h"
#include "platform/lua/lua_call.h"
#include "platform/platform_components.h"
#include "platform/lua/lua_state.h"
#include "platform/render/font.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_snapshot.h"

namespace corvid {
namespace {

// The lines joined with "|".
std::u32string Joined(const std::vector<std::u32string>& lines) {
  // Separators go between lines only, so an empty line shows as two adjacent bars, while no lines
  // and one empty line both give an empty string.
  std::u32string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += U'|';
    out += lines[i];
  }
  return out;
}

TEST(TextLayout, BreaksBetweenWordsAndCutsAsItsOverflowSays) {
  TextRenderer fonts;
  ASSERT_TRUE(fonts.Available()) << "the fonts of deps/debian.txt are missing";
  const int size = 20;
  // The boxes are sized from measured widths, not fixed numbers, so the cases do not depend on the
  // metrics of the installed font.
  const float welcome = fonts.MeasureLine("Welcome", size);
  const float two_words = fonts.MeasureLine("Welcome to", size);
  const float line = TextRenderer::LineHeight(size);
  struct Case {
    const char* text;
    float width, height;
    TextOverflow overflow;
    std::u32string lines;
  };
  // Ten line heights leave wrapping cases free of any cut by height; one line height forces the
  // ellipsis cases to a single line. In a box two_words + 2 wide "Welcome to" would fit, but the
  // dots need room as well, so the cut moves back to "Welcome…". Colour tags take up no width and
  // do not appear in the lines.
  const Case cases[] = {
      // The box is a little wider than "Welcome": the word stays whole.
      {"Welcome to the game", welcome + 4, 10 * line, TextOverflow::Wrap, U"Welcome|to the|game"},
      {"Welcome to the game", two_words + 2, 10 * line, TextOverflow::Wrap, U"Welcome to|the game"},
      {"Welcome   to", welcome + 4, 10 * line, TextOverflow::Wrap, U"Welcome|to"},  // spaces end no line
      {"Welcome to the game", welcome + 4, 10 * line, TextOverflow::Overflow, U"Welcome to the game"},
      {"one\ntwo", 1000, 10 * line, TextOverflow::Overflow, U"one|two"},
      {"Welcome to the game", two_words + 2, line, TextOverflow::Ellipsis, U"Welcome…"},
      {"Welcome to the game", 1000, line, TextOverflow::Ellipsis, U"Welcome to the game"},  // it fits: no dots
      {"<color=#f00>Welcome</color> to", welcome + 4, 10 * line, TextOverflow::Wrap, U"Welcome|to"},
      // Chinese breaks between characters; a word wider than the box alone, between letters.
      {"背包背包", fonts.MeasureLine("背包", size) + 1, 10 * line, TextOverflow::Wrap, U"背包|背包"},
      {"Wel", fonts.MeasureLine("We", size) + 1, 10 * line, TextOverflow::Wrap, U"We|l"},
      // Invalid UTF-8 reads as replacement characters, and a cut sequence at the end is not read past.
      {"a\xff" "b\xe4\xb8", 1000, line, TextOverflow::Wrap, U"a\uFFFDb\uFFFD\uFFFD"},
      {"\xc0\xaf", 1000, line, TextOverflow::Wrap, U"\uFFFD\uFFFD"},  // an overlong "/"
  };
  for (const Case& c : cases) {
    TextStyle style;
    style.pixelSize = size;
    style.overflow = c.overflow;
    EXPECT_TRUE(Joined(fonts.Layout(c.text, c.width, c.height, style)) == c.lines) << c.text;
  }
}

// Fixture for tests on an 800 x 600 screen. It collects warnings as they are logged, and offers
// pixel helpers that use the layout's coordinates, with y counted upwards from the bottom.
class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    Screen::SetSize(800, 600);
    // The callback holds `this`, so TearDown has to unsubscribe it before the fixture is
    // destroyed. The text is a view and is copied into warnings_ to outlast the call.
    log_ = Log::Subscribe([this](LogLevel level, std::string_view text) {
      if (level == LogLevel::Warning) warnings_.emplace_back(text);
    });
  }
  void TearDown() override {
    Log::Unsubscribe(log_);
    Screen::SetSize(1920, 1080);
  }
  Color32 Pixel(const Image& shot, int x, int y_up) const {
    // Image rows run from the top, so y is flipped: in a 600-high shot y_up 0 is row 599. A pixel
    // takes four bytes. Nothing is checked here, so the caller must stay inside the image.
    const uint8_t* p = shot.Row(shot.height - 1 - y_up) + size_t(x) * 4;
    return Color32{p[0], p[1], p[2], p[3]};
  }
  // The bounds of the pixels in `box` that differ from `ground`.
  Rect Ink(const Image& shot, Rect box, Color32 ground) const {
    // The minimums start above any pixel and the maximums below, so the first differing pixel sets
    // all four. x1 still at -1 afterwards means that nothing differed.
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    for (int y = int(box.yMin()); y < int(box.yMax()); ++y)
      for (int x = int(box.xMin()); x < int(box.xMax()); ++x) {
        const Color32 c = Pixel(shot, x, y);
        // Differences are summed over red, green and blue, leaving out alpha. A pixel 10 away in
        // each channel sums to 30 and counts as ground, so faint glyph edges do not widen the
        // bounds.
        if (std::abs(c.r - ground.r) + std::abs(c.g - ground.g) + std::abs(c.b - ground.b) < 60) continue;
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
    if (x1 < 0) return Rect();
    // Both ends are included, hence the + 1: ink from column 10 to 789 is 780 wide and has xMax
    // 790.
    return Rect(float(x0), float(y0), float(x1 - x0 + 1), float(y1 - y0 + 1));
  }
  EngineLoop engine_;
  int log_ = 0;
  std::vector<std::string> warnings_;
};

TEST_F(ScreenTest, OffsetsMoveOneCornerAndAgreeWithPositionAndSize) {
  SceneObject* panel = SceneObject::Create("Panel");
  auto* rt = panel->AddComponent<RectTransform>();
  rt->anchorMin = {0, 0};
  rt->anchorMax = {1, 1};
  rt->pivot = {0.5f, 0.5f};
  // With the anchors at the parent's corners, offsetMin is measured from the lower left one and
  // offsetMax from the upper right one, so negative maximum offsets move inwards.
  rt->SetOffsetMin({20, 30});
  rt->SetOffsetMax({-40, -50});
  const Rect w = rt->WorldRect();
  EXPECT_FLOAT_EQ(w.x, 20);
  EXPECT_FLOAT_EQ(w.y, 30);
  EXPECT_FLOAT_EQ(w.width, 800 - 20 - 40);
  EXPECT_FLOAT_EQ(w.height, 600 - 30 - 50);
  EXPECT_FLOAT_EQ(rt->offsetMin().x, 20);
  EXPECT_FLOAT_EQ(rt->offsetMax().y, -50);
  rt->SetOffsetMin({0, 0});  // the far corner stays
  // The right edge is still 800 - 40 = 760. Moving one corner changes both size and position: the
  // size relative to the anchors goes from -60 to -40 across.
  EXPECT_FLOAT_EQ(rt->WorldRect().xMax(), 760);
  EXPECT_FLOAT_EQ(rt->WorldRect().xMin(), 0);
}

// A script lays out a screen; the snapshot shows each element where it was put.
TEST_F(ScreenTest, AScriptLaysOutAScreenThatTheSnapshotDraws) {
  LuaState state;
  LuaBinder binder(state.L());
  // The classes must be registered before the script runs, since it uses SceneObject, Vector2 and
  // the enums as globals.
  RegisterPlatformLuaClasses(binder);
  // A failed assert inside the script makes DoString fail, and LastError then gives the reason.
  // `width` is assigned without `local` so that it is a global which the C++ side can read.
  ASSERT_TRUE(state.DoString(R"(
    local root = SceneObject.Create("Screen")
    root:AddComponent("Canvas")
    local rt = root:AddComponent("RectTransform")
    rt.anchorMin = Vector2(0, 0); rt.anchorMax = Vector2(1, 1); rt.sizeDelta = Vector2(0, 0)
    local function element(name, parent)
      local o = SceneObject.Create(name)
      o.transform.parent = parent.transform
      return o, o:AddComponent("RectTransform")
    end
    -- a red bar across the top, 60 high, 10 in from each side
    local bar, brt = element("Bar", root)
    brt.anchorMin = Vector2(0, 1); brt.anchorMax = Vector2(1, 1); brt.pivot = Vector2(0.5, 1)
    brt.offsetMin = Vector2(10, -60); brt.offsetMax = Vector2(-10, 0)
    bar:AddComponent("Image").color = Color(1, 0, 0, 1)
    -- a centred yellow label, 300 x 100 in the lower left quarter
    local label, lrt = element("Label", root)
    lrt.anchorMin = Vector2(0.25, 0.25); lrt.anchorMax = Vector2(0.25, 0.25)
    lrt.sizeDelta = Vector2(300, 100)
    local text = label:AddComponent("Text")
    text.text = "Hi"; text.fontSize = 40; text.color = Color(1, 1, 0, 1)
    text.alignment = TextAnchor.MiddleCenter
    assert(text.alignment == TextAnchor.MiddleCenter and text.overflow == TextOverflow.Wrap)
    -- a default label on the default ground
    local plain, prt = element("Plain", root)
    prt.anchorMin = Vector2(1, 0); prt.anchorMax = Vector2(1, 0); prt.pivot = Vector2(1, 0)
    prt.sizeDelta = Vector2(200, 50)
    plain:AddComponent("Text").text = "Plain"
    -- a NaN and an infinity are ignored with one warning
    prt.sizeDelta = Vector2(0/0, 5)
    prt.anchoredPosition = Vector2(1/0, 0)
    assert(prt.sizeDelta.x == 200 and prt.anchoredPosition.x == 0)
    width = brt.width
  )")) << state.LastError();
  lua_getglobal(state.L(), "width");
  // The bar spans the 800 wide screen less 10 on each side. A missing global would read as 0 and
  // fail here.
  EXPECT_EQ(lua_tonumber(state.L(), -1), 780);
  // lua_getglobal pushed one value; popping it leaves the stack as it was.
  lua_pop(state.L(), 1);
  // The script makes two bad assignments on the same object, yet one warning is expected, and it
  // has to name that object.
  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_NE(warnings_[0].find("Plain"), std::string::npos);

  const Image shot = UISnapshot::Capture();
  // The screen's centre serves as the ground sample because no element covers it: the bar starts
  // at y 540, the label ends at x 350 and the plain label starts at x 600.
  const Color32 ground = Pixel(shot, 400, 300);
  const Rect bar = Ink(shot, Rect(0, 500, 800, 100), ground);
  EXPECT_EQ(bar.x, 10);
  EXPECT_EQ(bar.xMax(), 790);
  // The bar hangs from the top edge and is 60 high, so its bottom is at 600 - 60.
  EXPECT_EQ(bar.y, 540);
  EXPECT_EQ(Pixel(shot, 400, 570).r, 255);
  EXPECT_EQ(Pixel(shot, 400, 570).g, 0);
  // The label's glyphs sit around its centre (200, 150), in its colour.
  const Rect hi = Ink(shot, Rect(50, 100, 300, 100), ground);
  // Ink returns an empty rectangle when nothing was drawn, and its centre would mean nothing, so
  // the test stops here in that case.
  ASSERT_GT(hi.width, 0);
  EXPECT_NEAR(hi.center().x, 200, 4);
  // The vertical tolerance is wider because the ink of "Hi" need not be centred within its line of
  // text.
  EXPECT_NEAR(hi.center().y, 150, 8);
  // The default text colour stands out from the default ground.
  const Rect plain = Ink(shot, Rect(600, 0, 200, 50), ground);
  // The search box is the label's own 200 x 50 in the lower right corner, so ink here also shows
  // that the ignored NaN and infinity did not push the label away.
  EXPECT_GT(plain.width, 20);
}

}  // namespace
}  // namespace corvid
