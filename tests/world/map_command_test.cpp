// `corvid map generate` and `corvid map minimap` as a user runs them: the
// files, their repeatability, the pictures, and the refusals of bad input.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "platform/core/file_util.h"
#include "platform/render/image.h"
#include "support/corvid_command.h"

namespace corvid {
namespace {

namespace fs = std::filesystem;
using test_support::RunCorvid;

void WriteText(const std::string& path, const std::string& text) {
  std::string error;
  ASSERT_TRUE(WriteFileAtomic(path, text, &error)) << error;
}

class MapCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test_support::CorvidBuilt()) << test_support::CorvidPath();
    dir = fs::temp_directory_path() / ("corvid_mapcmd_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "work");
    old = fs::current_path();
    fs::current_path(dir / "work");
  }
  void TearDown() override {
    fs::current_path(old);
    fs::remove_all(dir);
  }
  std::string Read(const fs::path& p) { return ReadWholeFile(p.string()).value_or("<missing>"); }
  fs::path dir, old;
};

TEST_F(MapCommand, GenerateWritesTheBlockFileAndAPictureTheSameEachTime) {
  // Without --name the map is named after its picture.
  auto r = RunCorvid("map generate --width 256 --height 256 --seed 7 --png m.png");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string block = Read(dir / "etc" / "map" / "m.json");
  ASSERT_EQ(block.rfind("{\n\"left_buttom\" : [0,0],\n\"right_top\" : [256,256],\n\"grids\" : [\n", 0), 0u);
  EXPECT_EQ(std::count(block.begin(), block.end(), '\n'), 256 + 6);
  const std::string png = Read("m.png");
  Image pic = DecodePng(png, "m.png");
  EXPECT_EQ(pic.width, 1024);
  // The picture shows the layers: river, grass, earth, plants, rocks and the marks of blocked cells.
  int river = 0, grass = 0, earth = 0, plant = 0, rock = 0, mark = 0;
  for (int y = 0; y < pic.height; ++y)
    for (int x = 0; x < pic.width; ++x) {
      const Color32 c = pic.Pixel(x, y);
      river += c == Color32(51, 115, 217, 255);
      grass += c == Color32(115, 191, 77, 255);
      earth += c == Color32(158, 122, 77, 255);
      plant += c == Color32(20, 100, 35, 255);
      rock += c == Color32(120, 120, 125, 255);
      mark += c == Color32(220, 30, 30, 255);
    }
  EXPECT_GT(river, 0);
  EXPECT_GT(grass, river / 4);
  EXPECT_GT(earth, 0);
  EXPECT_GT(plant, 0);
  EXPECT_GT(rock, 0);
  EXPECT_GT(mark, 0);

  r = RunCorvid("map generate --width 256 --height 256 --seed 7 --name m --png m.png");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Read(dir / "etc" / "map" / "m.json"), block);
  EXPECT_EQ(Read("m.png"), png);
  r = RunCorvid("map generate --width 256 --height 256 --seed 8 --name m --out " + (dir / "other").string());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(Read(dir / "other" / "map" / "m.json"), block);
}

TEST_F(MapCommand, GenerateRefusesBadInputAndWritesNothing) {
  WriteText("npcs.json", R"([{"name": "1", "type": "boss", "x": 1, "y": 2}, {"name": "2", "type": "dragon"}])");
  WriteText("good.json", R"([{"name": "1001", "type": "boss", "x": 2.5, "y": 3.5, "bossId": 9}])");
  struct Case {
    std::string args, message;
    int status;
  } cases[] = {
      {"--width 0 --height 10 --name a", "--width needs a whole number from 1 to 4096", 2},
      {"--width 10 --height 4097 --name a", "--height needs a whole number from 1 to 4096", 2},
      {"--height 10 --name a", "--width and --height are needed", 2},
      {"--width 10 --height 10 --name ../a", "cannot name a map file", 1},
      {"--width 10 --height 10 --name a --npcs npcs.json", "unknown NPC type \"dragon\"", 1},
      {"--width 10 --height 10 --name a --npcs missing.json", "missing.json", 1},
  };
  for (const Case& c : cases) {
    auto r = RunCorvid("map generate " + c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
  }
  EXPECT_FALSE(fs::exists(dir / "etc")) << "a refused run wrote something";
  auto r = RunCorvid("map generate --width 10 --height 10 --name a --npcs good.json");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string npcs = Read(dir / "etc" / "npc" / "npc_a.json");
  EXPECT_NE(npcs.find("\"class_id\": 1001"), std::string::npos) << npcs;
  EXPECT_NE(npcs.find("\"x\": 2,\n      \"y\": 4"), std::string::npos) << npcs;
}

TEST_F(MapCommand, MinimapRendersAndRefusesBadPictures) {
  Image map(64, 64, Color32(0, 128, 0, 255));
  for (int y = 0; y < 64; ++y)
    for (int x = 32; x < 64; ++x) map.SetPixel(x, y, Color32(0, 0, 200, 255));
  WritePngFile("map.png", map);
  Image atlas(30, 30, Color32(255, 0, 0, 255));
  WritePngFile("atlas.png", atlas);
  const std::string png = EncodePng(map);
  WriteText("cut.png", png.substr(0, png.size() / 2));
  WriteText("text.png", "hello");

  auto r = RunCorvid("map minimap --map map.png --icons atlas.png --player 60,32 --view 16 --out radar.png");
  ASSERT_EQ(r.status, 0) << r.err;
  Image radar = ReadPngFile("radar.png");
  EXPECT_EQ(radar.width, 512);
  EXPECT_EQ(radar.Pixel(10, 10), Color32(0, 0, 200, 255)) << "the window stops at the right edge: all blue";
  EXPECT_EQ(radar.Pixel(384, 256), Color32(255, 0, 0, 255)) << "the player's icon at x = 60 of 48..64";
  r = RunCorvid("map minimap --map map.png --icons atlas.png --player 10,10 --whole --size 64,32 --out whole.png");
  ASSERT_EQ(r.status, 0) << r.err;
  Image whole = ReadPngFile("whole.png");
  EXPECT_EQ(whole.Pixel(50, 16), Color32(0, 0, 200, 255));
  EXPECT_EQ(whole.Pixel(20, 5), Color32(0, 128, 0, 255));

  struct Case {
    std::string args, message;
  } cases[] = {
      {"--map map.png --icons nowhere.png", "nowhere.png"},
      {"--map cut.png --icons atlas.png", "cut.png: damaged or truncated PNG"},
      {"--map text.png --icons atlas.png", "text.png: not a PNG file"},
      {"--map map.png --icons atlas.png --icon 1,1,9", "icon index 9 is past the atlas of 3 x 3 cells"},
      {"--map map.png --icons atlas.png --player-icon 4 --icon-num 2", "icon index 4 is past the atlas of 2 x 2"},
  };
  for (const Case& c : cases) {
    auto bad = RunCorvid("map minimap " + c.args + " --player 1,1 --out bad.png");
    EXPECT_EQ(bad.status, 1) << c.args;
    EXPECT_NE(bad.err.find(c.message), std::string::npos) << c.args << ": " << bad.err;
  }
  EXPECT_FALSE(fs::exists("bad.png"));
}

}  // namespace
}  // namespace corvid
