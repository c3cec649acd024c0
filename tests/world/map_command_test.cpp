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
  const Status written = WriteFileAtomic(path, text);
  ASSERT_TRUE(written) << written.error();
}

// Each test runs the command inside a private directory, with "work" as the current directory.
// Output without --out lands in "etc" beside it, which is why the tests read from dir / "etc".
class MapCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test_support::CorvidBuilt()) << test_support::CorvidPath();
    // The process id keeps test processes that run at the same time apart. Leftovers under a
    // reused id are removed before the directory is made.
    dir = fs::temp_directory_path() / ("corvid_mapcmd_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "work");
    old = fs::current_path();
    fs::current_path(dir / "work");
  }
  void TearDown() override {
    // Leave the directory before deleting it, so the process isn't left in one that no longer
    // exists.
    fs::current_path(old);
    fs::remove_all(dir);
  }
  // An absent file reads as "<missing>", so it shows up as a failed comparison with a readable
  // value.
  std::string Read(const fs::path& p) { return ReadWholeFile(p.string()).value_or("<missing>"); }
  fs::path dir, old;
};

// Pixels of the terrain colours in a picture.
struct Terrain {
  int river = 0, grass = 0, earth = 0, plant = 0, rock = 0, mark = 0, hatch = 0;
  explicit Terrain(const Image& pic) {
    for (int y = 0; y < pic.height; ++y)
      for (int x = 0; x < pic.width; ++x) {
        const Color32 c = pic.Pixel(x, y);
        river += c == Color32(51, 115, 217, 255);
        grass += c == Color32(115, 191, 77, 255);
        earth += c == Color32(158, 122, 77, 255);
        plant += c == Color32(20, 100, 35, 255);
        rock += c == Color32(120, 120, 125, 255);
        mark += c == Color32(220, 30, 30, 255);
        hatch += c.r > 150 && c.g < 80 && c.b < 100;  // the blocked red over any terrain
      }
  }
};

TEST_F(MapCommand, GenerateWritesTheBlockFileAndAPictureTheSameEachTime) {
  // Without --name the map is named after its picture.
  auto r = RunCorvid("map generate --width 256 --height 256 --seed 7 --png m.png --plain");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string block = Read(dir / "etc" / "map" / "m.json");
  ASSERT_EQ(block.rfind("{\n\"left_buttom\" : [0,0],\n\"right_top\" : [256,256],\n\"grids\" : [\n", 0), 0u);
  EXPECT_EQ(std::count(block.begin(), block.end(), '\n'), 256 + 6);
  const std::string png = Read("m.png");
  Image pic = DecodePng(png, "m.png");
  EXPECT_EQ(pic.width, 1024);
  // The bare picture shows the layers alone: river, grass, earth, plants, rocks.
  const Terrain bare(pic);
  EXPECT_GT(bare.river, 0);
  EXPECT_GT(bare.grass, bare.river / 4);
  EXPECT_GT(bare.earth, 0);
  EXPECT_GT(bare.plant, 0);
  EXPECT_GT(bare.rock, 0);
  EXPECT_EQ(bare.mark + bare.hatch, 0);

  r = RunCorvid("map generate --width 256 --height 256 --seed 7 --name m --png m.png --plain");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Read(dir / "etc" / "map" / "m.json"), block);
  EXPECT_EQ(Read("m.png"), png);
  r = RunCorvid("map generate --width 256 --height 256 --seed 8 --name m --out " + (dir / "other").string());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(Read(dir / "other" / "map" / "m.json"), block);
}

// The demo's map (as scripts/demo.sh makes it): the picture for people has
// the blocked cells hatched, the terrain still readable under them, a legend
// and a scale bar beside the map, and its size does not change the layout.
TEST_F(MapCommand, TheDemoMapPictureHasALegendAScaleAndReadableBlockedCells) {
  auto r = RunCorvid("map generate --width 256 --height 256 --seed 7 --name demo --png plain.png --plain");
  ASSERT_EQ(r.status, 0) << r.err;
  r = RunCorvid("map generate --width 256 --height 256 --seed 7 --name demo --png framed.png");
  ASSERT_EQ(r.status, 0) << r.err;
  const Image plain = ReadPngFile("plain.png"), framed = ReadPngFile("framed.png");
  // The map at (56, 30), the legend to its right, the scale bar below.
  ASSERT_EQ(framed.width, 56 + 1024 + 16 + 250 + 8);
  ASSERT_GE(framed.height, 30 + 1024 + 64);
  for (int y = 0; y < 1024; y += 97)
    for (int x = 0; x < 1024; x += 89) {
      const Color32 p = plain.Pixel(x, y), f = framed.Pixel(56 + x, 30 + y);
      // Each pixel is the bare one or the bare one under the hatching's red.
      EXPECT_TRUE(p == f || (f.r > p.r && f.g <= p.g)) << x << "," << y;
    }
  const Terrain bare(plain), drawn(framed);
  EXPECT_GT(drawn.hatch, 1000);
  // Most of the water still shows as water; rocks too.
  EXPECT_GT(drawn.river, bare.river * 3 / 4);
  EXPECT_GT(drawn.rock, bare.rock / 2);
  // The legend's swatches, top to bottom: river, grass, earth.
  const int lx = 56 + 1024 + 16 + 9;
  EXPECT_EQ(framed.Pixel(lx, 30 + 22 + 7), Color32(51, 115, 217, 255));
  EXPECT_EQ(framed.Pixel(lx, 30 + 22 + 20 + 7), Color32(115, 191, 77, 255));
  EXPECT_EQ(framed.Pixel(lx, 30 + 22 + 40 + 7), Color32(158, 122, 77, 255));
  // The scale bar: 100 cells in four parts, dark and light in turn.
  const int barY = 30 + 1024 + 40 + 3;
  EXPECT_EQ(framed.Pixel(56 + 20, barY), Color32(64, 64, 64, 255));
  EXPECT_EQ(framed.Pixel(56 + 100 + 20, barY), Color32(255, 255, 255, 255));
  EXPECT_EQ(framed.Pixel(56 + 200 + 20, barY), Color32(64, 64, 64, 255));
  // Text at the edges: dark pixels below the map where the coordinates are.
  int ink = 0;
  for (int y = 30 + 1024 + 6; y < 30 + 1024 + 20; ++y)
    for (int x = 40; x < 1100; ++x) ink += framed.Pixel(x, y).r < 128;
  EXPECT_GT(ink, 100);
  // Its mini-map, as the demo draws it: the whole map with the blocked cells
  // of the block file hatched, a legend and a scale beside it.
  Image atlas(32, 32, Color32(255, 220, 60, 255));
  WritePngFile("icons.png", atlas);
  r = RunCorvid("map minimap --map plain.png --icons icons.png --player 128,128 --map-size 256,256 --whole "
                "--icon-num 2 --blocks " + (dir / "etc" / "map" / "demo.json").string() + " --out minimap.png");
  ASSERT_EQ(r.status, 0) << r.err;
  const Image mini = ReadPngFile("minimap.png");
  ASSERT_EQ(mini.width, 56 + 512 + 16 + 250 + 8);
  EXPECT_EQ(mini.Pixel(56 + 512 + 16 + 9, 30 + 22 + 7), Color32(255, 220, 60, 255)) << "the player's icon";
  EXPECT_EQ(mini.Pixel(56 + 512 + 16 + 9, 30 + 22 + 20 + 7), Color32(51, 115, 217, 255)) << "the river";
  EXPECT_EQ(mini.Pixel(56 + 20, 30 + 512 + 40 + 3), Color32(64, 64, 64, 255)) << "the scale bar";
  const Terrain small(mini);
  EXPECT_GT(small.hatch, 200);
  EXPECT_GT(small.river, 5000) << "the water is not covered";
  // A map of one cell still gets its legend.
  r = RunCorvid("map generate --width 1 --height 1 --name one --png one.png");
  ASSERT_EQ(r.status, 0) << r.err;
  const Image one = ReadPngFile("one.png");
  EXPECT_EQ(one.Pixel(56 + 16 + 16 + 9, 30 + 22 + 7), Color32(51, 115, 217, 255));
  // A picture as wide as a picture may be has no room for a frame: it is
  // written bare, with a note.
  r = RunCorvid("map generate --width 4096 --height 16 --scale 4 --name wide --png wide.png");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("note: the legend, scale and coordinates are left out: a 16384 x 64 picture is too large"),
            std::string::npos) << r.err;
  EXPECT_EQ(ReadPngFile("wide.png").width, 16384);
}

TEST_F(MapCommand, GenerateRefusesBadInputAndWritesNothing) {
  // The first entry is valid and the second has an unknown type, so a run that wrote entries as it
  // read them would leave output behind.
  WriteText("npcs.json", R"([{"name": "1", "type": "boss", "x": 1, "y": 2}, {"name": "2", "type": "dragon"}])");
  WriteText("good.json", R"([{"name": "1001", "type": "boss", "x": 2.5, "y": 3.5, "bossId": 9}])");
  // Status 2 stands for wrong or missing options, and status 1 for a name or input file that is
  // turned down later. The sizes 0 and 4097 lie just outside the accepted 1 to 4096.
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
  // Checked once after all the refused runs and before the good one, which creates the directory.
  EXPECT_FALSE(fs::exists(dir / "etc")) << "a refused run wrote something";
  auto r = RunCorvid("map generate --width 10 --height 10 --name a --npcs good.json");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string npcs = Read(dir / "etc" / "npc" / "npc_a.json");
  // The name "1001" in the input becomes a number in the output.
  EXPECT_NE(npcs.find("\"class_id\": 1001"), std::string::npos) << npcs;
  // Halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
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

  auto r = RunCorvid("map minimap --map map.png --icons atlas.png --player 60,32 --view 16 --out radar.png --plain");
  ASSERT_EQ(r.status, 0) << r.err;
  Image radar = ReadPngFile("radar.png");
  EXPECT_EQ(radar.width, 512);
  EXPECT_EQ(radar.Pixel(10, 10), Color32(0, 0, 200, 255)) << "the window stops at the right edge: all blue";
  EXPECT_EQ(radar.Pixel(384, 256), Color32(255, 0, 0, 255)) << "the player's icon at x = 60 of 48..64";
  r = RunCorvid("map minimap --map map.png --icons atlas.png --player 10,10 --whole --size 64,32 --out whole.png --plain");
  ASSERT_EQ(r.status, 0) << r.err;
  Image whole = ReadPngFile("whole.png");
  EXPECT_EQ(whole.Pixel(50, 16), Color32(0, 0, 200, 255));
  EXPECT_EQ(whole.Pixel(20, 5), Color32(0, 128, 0, 255));

  // Framed: the rectangle at (56, 30), the player's icon picture in the legend.
  r = RunCorvid("map minimap --map map.png --icons atlas.png --player 60,32 --view 16 --out framed.png");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  Image framed = ReadPngFile("framed.png");
  EXPECT_EQ(framed.width, 56 + 512 + 16 + 250 + 8);
  EXPECT_EQ(framed.Pixel(56 + 10, 30 + 10), Color32(0, 0, 200, 255));
  EXPECT_EQ(framed.Pixel(56 + 512 + 16 + 9, 30 + 22 + 7), Color32(255, 0, 0, 255)) << "the player's icon in the legend";
  // A player or icon outside the map is drawn nowhere, and said.
  r = RunCorvid("map minimap --map map.png --icons atlas.png --player 70,10 --icon -1,5,1 --whole --out out.png");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("warning: the player at 70,10 is outside the 64 x 64 map"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("warning: the icon at -1,5 (cell 1) is outside the 64 x 64 map"), std::string::npos) << r.err;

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
