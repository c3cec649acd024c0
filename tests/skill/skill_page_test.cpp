// `corvid skill play --html`: the page that plays a skill, opened from disk
// in headless chromium at chosen times, must show what the trace of the same
// run says: hits when and where they landed, units where they stood, the
// legend; and the pictures must differ between two slider positions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/data/json_document.h"
#include "platform/render/image.h"
#include "skill/skill_display_config.h"
#include "skill/skill_event.h"
#include "skill/skill_preview_record.h"
#include "support/chromium.h"
#include "support/corvid_command.h"

namespace {

namespace fs = std::filesystem;
namespace ts = corvid::test_support;
using corvid::JsonDocument;

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The opening tags of one class in a dumped DOM, each as its attributes.
std::vector<std::map<std::string, std::string>> Tags(const std::string& dom, const std::string& openTag) {
  std::vector<std::map<std::string, std::string>> out;
  static const std::regex attribute(R"re(([\w-]+)="([^"]*)")re");
  for (size_t at = dom.find(openTag); at != std::string::npos; at = dom.find(openTag, at + 1)) {
    const std::string tag = dom.substr(at, dom.find('>', at) - at);
    std::map<std::string, std::string> attrs;
    for (std::sregex_iterator it(tag.begin(), tag.end(), attribute), end; it != end; ++it)
      attrs[(*it)[1]] = (*it)[2];
    out.push_back(attrs);
  }
  return out;
}

struct TraceHit {
  std::string target;
  float time, x, y;
  // Where the knock-back ends, when there is one.
  bool knocked = false;
  float endX = 0, endY = 0, endTime = 0;
};

class SkillPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ts::CorvidBuilt()) << ts::CorvidPath() << " is not built";
    ASSERT_TRUE(ts::ChromiumInstalled()) << "chromium (deps/debian.txt) is not installed";
    dir_ = fs::temp_directory_path() / ("corvid_page_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Plays the demo skill once, writing its trace and its page.
  void WritePage(const std::string& extra = "") {
    const std::string src = CORVID_SOURCE_DIR;
    page_ = (dir_ / "demo.html").string();
    const auto r = ts::RunCorvid("skill play " + src + "/examples/demo/Content/Assets/Media/Skills/demo_skill.json" +
                                 " --content " + src + "/examples/demo/Content --seed 3 --trace " +
                                 (dir_ / "demo.trace").string() + " --html " + page_ + " " + extra);
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(Slurp(dir_ / "demo.trace"));
    for (std::string line; std::getline(lines, line);) {
      const JsonDocument doc = JsonDocument::Parse(line);
      const auto root = doc.Root();
      const std::string kind(root["kind"].GetString());
      if (kind == "hit") {
        hits_.push_back({std::string(root["target"].GetString()), float(root["t"].GetDouble()),
                         float(root["at"][size_t(0)].GetDouble()), float(root["at"][size_t(1)].GetDouble())});
      } else if (kind == "knockback") {
        for (TraceHit& h : hits_) {
          if (h.target != root["target"].GetString() || h.knocked) continue;
          const float vx = float(root["velocity"][size_t(0)].GetDouble()),
                      vy = float(root["velocity"][size_t(1)].GetDouble());
          const float speed = std::hypot(vx, vy), distance = float(root["distance"].GetDouble());
          h.knocked = true;
          h.endX = float(root["at"][size_t(0)].GetDouble()) + vx / speed * distance;
          h.endY = float(root["at"][size_t(1)].GetDouble()) + vy / speed * distance;
          h.endTime = float(root["t"].GetDouble()) + distance / speed;
          break;
        }
      }
    }
    ASSERT_EQ(hits_.size(), 4u);
  }
  std::string Dom(const std::string& hash) {
    const auto r = ts::RunChromium("--dump-dom", ts::FileUrl(page_) + hash);
    EXPECT_EQ(r.status, 0);
    // The marks, not the script's text that makes them.
    return r.out.substr(0, r.out.find("<script"));
  }

  fs::path dir_;
  std::string page_;
  std::vector<TraceHit> hits_;
};

TEST_F(SkillPageTest, ThePageShowsWhatTheTraceSaysAtEachSliderPosition) {
  WritePage();
  const std::string html = Slurp(page_);
  // One file that needs nothing else: no scripts, styles, fonts or pictures from anywhere.
  for (const char* outside : {"<script src", "<link", "@import", "url(http", "src=\"http", "href=\"http", "NaN"})
    EXPECT_EQ(html.find(outside), std::string::npos) << outside;

  for (float t : {0.0f, 0.3f, 1.0f, 2.5f}) {
    SCOPED_TRACE(testing::Message() << "t = " << t);
    std::ostringstream hash;
    hash << "#t=" << t;
    const std::string dom = Dom(hash.str());
    const int frame = int(std::lround(t * 60));
    EXPECT_NE(dom.find("data-frame=\"" + std::to_string(frame) + "\""), std::string::npos);
    // Hits: shown from the frame they landed, on their target, where the trace has them.
    auto hits = Tags(dom, "<g class=\"hit\"");
    ASSERT_EQ(hits.size(), hits_.size());
    std::sort(hits.begin(), hits.end(),
              [](auto& a, auto& b) { return std::stoi(a.at("data-number")) < std::stoi(b.at("data-number")); });
    for (size_t i = 0; i < hits.size(); ++i) {
      auto h = hits[i];
      EXPECT_EQ(h["data-target"], hits_[i].target);
      EXPECT_NEAR(std::stof(h["data-time"]), hits_[i].time, 1e-3);
      EXPECT_NEAR(std::stof(h["data-x"]), hits_[i].x, 1e-3);
      EXPECT_NEAR(std::stof(h["data-y"]), hits_[i].y, 1e-3);
      EXPECT_EQ(h["data-shown"], hits_[i].time <= t + 1e-4f ? "1" : "0") << h["data-target"];
    }
    // Units: a hit unit stands where it was hit until then, where its knock-back ends after.
    const auto units = Tags(dom, "<g class=\"unit");
    ASSERT_EQ(units.size(), 9u);  // the owner and eight enemies
    for (const TraceHit& h : hits_) {
      auto unit = std::find_if(units.begin(), units.end(), [&](auto& u) { return u.at("data-name") == h.target; });
      ASSERT_NE(unit, units.end()) << h.target;
      const bool ended = h.knocked && h.endTime <= t;
      if (h.time > t) {
        EXPECT_NEAR(std::stof(unit->at("data-x")), h.x, 1e-3) << h.target;
        EXPECT_NEAR(std::stof(unit->at("data-y")), h.y, 1e-3) << h.target;
      } else if (ended) {
        EXPECT_NEAR(std::stof(unit->at("data-x")), h.endX, 0.02) << h.target;
        EXPECT_NEAR(std::stof(unit->at("data-y")), h.endY, 0.02) << h.target;
      }
    }
    // The attack's area acts at 0.3 s and shows for a moment.
    const auto areas = Tags(dom, "<path class=\"area sector\"");
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0].at("data-shown"), t == 0.3f ? "1" : "0");
    // The timeline: a tick with the numbers and the time of the hits of each moment, the cursor.
    const auto ticks = Tags(dom, "<g class=\"hit-tick\"");
    ASSERT_EQ(ticks.size(), 2u);
    EXPECT_EQ(ticks[0].at("data-numbers"), "1-3");
    EXPECT_EQ(ticks[1].at("data-numbers"), "4");
    EXPECT_NE(dom.find(">1-3: 0.300 s<"), std::string::npos);
    EXPECT_NE(dom.find(">4: 1.317 s<"), std::string::npos);
    EXPECT_NE(dom.find("id=\"cursor\""), std::string::npos);
  }
  const std::string dom = Dom("#t=1");
  for (const char* entry : {"owner (the caster)", "attack area", "bullet where it is now", "hit, numbered in order",
                            "knock-back: its direction and distance", "cursor: the time the slider shows",
                            "hit on the timeline, with its time in seconds"})
    EXPECT_NE(dom.find(entry), std::string::npos) << entry;
  // The slider follows the hash.
  EXPECT_NE(dom.find("1.000 s, frame 60 of 150"), std::string::npos);
}

// Pixels of one colour, give or take anti-aliasing's blend at the edges.
int CountColour(const corvid::Image& image, int r, int g, int b, int tolerance = 2) {
  int n = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const auto p = image.Pixel(x, y);
      if (std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance) ++n;
    }
  return n;
}

TEST_F(SkillPageTest, ScreenshotsAtTwoSliderPositionsShowTheAreaThenTheBullet) {
  WritePage();
  std::map<std::string, corvid::Image> shots;
  for (const char* t : {"0.35", "1.4"}) {
    const std::string png = (dir_ / (std::string("shot-") + t + ".png")).string();
    const auto r = ts::RunChromium("--window-size=1000,1300 --hide-scrollbars --screenshot=" + ts::ShellQuote(png),
                                   ts::FileUrl(page_) + "#t=" + t);
    ASSERT_EQ(r.status, 0);
    shots[t] = corvid::ReadPngFile(png);
  }
  // The sector's fill (its red at 18 % over white) covers a large part of the
  // field just after it acts, and is gone later.
  const int areaEarly = CountColour(shots["0.35"], 251, 224, 220), areaLate = CountColour(shots["1.4"], 251, 224, 220);
  EXPECT_GT(areaEarly, 5000);
  EXPECT_LT(areaLate, 200);
  // Three fresh hit markers early; later one fresh one and three faded.
  const int hitEarly = CountColour(shots["0.35"], 214, 39, 40), hitLate = CountColour(shots["1.4"], 214, 39, 40);
  EXPECT_GT(hitEarly - hitLate, 150);
  // The bullet flies at 1.4 s only.
  EXPECT_GT(CountColour(shots["1.4"], 31, 95, 191) - CountColour(shots["0.35"], 31, 95, 191), 40);
}

// Values that are no number reach the pictures only from a play gone wrong;
// they are drawn as nothing, never written as text, and each is a warning.
TEST(SkillPagePicturesTest, ValuesThatAreNoNumberAreLeftOutAndListed) {
  using namespace corvid::Skill;
  const float nan = std::nanf(""), inf = INFINITY;
  LocalSkillDisplayConfig config;
  config.AddEvent(std::make_unique<AttackCircleEvent>())->SetTime(0.5f);
  SkillPreviewRecording rec;
  rec.dt = 1.0f / 60, rec.frames = 60, rec.duration = 1;
  rec.fired = {{0.5f, nan}};
  rec.units.push_back({"owner", 0.5f, true, {{0, {0, 0, 0}}, {10, {nan, 1, 0}}}});
  rec.units.push_back({"enemy1", inf, false, {{0, {0, 5, 0}}}});
  rec.areas.push_back({AreaType::Sector, {0, 0, 0}, {0, 1, 0}, nan, 90, {1, 1}, 1, 30, "attack"});
  rec.areas.push_back({AreaType::Circle, {0, 0, 0}, {0, 1, 0}, 2, 0, {1, 1}, 2, 31, "attack"});
  rec.hits.push_back({{inf, 5, 0}, "enemy1", 30, 0.5f, true, {nan, 0, 0}, 1});
  rec.bullets.push_back({1, true, 5, -1, {{5, {0, 0, 0}}, {6, {0, -inf, 0}}}});
  const std::string svg = SkillPreviewSvg(config, rec), page = SkillPreviewPage(config, rec, "bad.json");
  for (const std::string* text : {&svg, &page})
    for (const char* bad : {"nan", "NaN", "inf", "Infinity"}) EXPECT_EQ(text->find(bad), std::string::npos) << bad;
  const auto warnings = SkillPreviewWarnings(config, rec);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0], "area 1 (attack) has a value that is no number: not drawn");
  EXPECT_EQ(warnings[1], "enemy1 was hit at a position that is no number: not drawn");
  EXPECT_NE(page.find("<li>warning: area 1 (attack) has a value that is no number: not drawn</li>"), std::string::npos);
  // The circle that is sound is still drawn.
  EXPECT_NE(svg.find("<title>area 2 (attack)</title>"), std::string::npos);
  EXPECT_EQ(svg.find("<title>area 1 (attack)</title>"), std::string::npos);
}

}  // namespace
