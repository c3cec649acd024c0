// `corvid new`: the folder it writes runs at once, on the desktop and as an
// Android device, with no line at error level, and its first screen shows
// the elements where its scripts and its template put them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/render/image.h"
#include "support/corvid_child.h"
#include "support/corvid_command.h"

namespace corvid {
namespace {

namespace fs = std::filesystem;
using test_support::CommandResult;
using test_support::RunCorvid;

class NewGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test_support::CorvidBuilt());
    std::string pattern = (fs::temp_directory_path() / "corvid-new-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  std::string Path(const std::string& name) const { return (root_ / name).string(); }
  static std::string ErrorLines(const CommandResult& r) {
    std::string errors;
    for (const auto& line : r.Lines())
      if (line.rfind("error: ", 0) == 0 || line.rfind("exception: ", 0) == 0 || line.rfind("assert: ", 0) == 0)
        errors += line + "\n";
    return errors;
  }
  static Color32 Pixel(const Image& shot, int x, int y_down) {
    const uint8_t* p = shot.Row(y_down) + size_t(x) * 4;
    return Color32{p[0], p[1], p[2], p[3]};
  }
  fs::path root_;
};

TEST_F(NewGameTest, TheNewFolderRunsOnTheDesktopAndAsADeviceWithoutAnError) {
  const CommandResult made = RunCorvid("new " + Path("quest") + " --name 'Quest'", true);
  ASSERT_EQ(made.status, 0) << made.out;
  for (const char* file : {"game.json", "README.md", "Resources/game_settings.json", "Resources/log_config.json",
                           "Resources/i18n_config.json", "Resources/i18n_pretext.json", "StreamingAssets/modules_conf.json",
                           "StreamingAssets/client.json", "StreamingAssets/assets_manifest.json", "Scenes/boot.json",
                           "Engine/Lua/Bootstrap.lua", "Content/Assets/Media/UI/Hello.prefab", "bundles.json", "package.apk"})
    EXPECT_TRUE(fs::is_regular_file(root_ / "quest" / file)) << file;

  for (const std::string platform : {"linux", "android"}) {
    SCOPED_TRACE(platform);
    const std::string shot = Path(platform + ".png");
    const CommandResult run = RunCorvid("run --game " + Path("quest") + " --platform " + platform + " --persistent " +
                                            Path(platform + "-data") + " --frames 300 --fast --snapshot 300:" + shot,
                                        true);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(ErrorLines(run), "") << run.out;
    EXPECT_EQ(run.out.find("Translate key not exist"), std::string::npos) << run.out;

    const Image image = ReadPngFile(shot);
    ASSERT_EQ(image.width, 1920);
    // The script's bar: the left half's top 120 rows, in its orange.
    const Color32 bar = Pixel(image, 900, 110);
    EXPECT_EQ(bar.r, 217);
    EXPECT_EQ(bar.g, 89);
    EXPECT_EQ(Pixel(image, 900, 125).r, 26);  // below it, the screen's own colour
    EXPECT_EQ(Pixel(image, 970, 110).r, 41);  // right of it, the template's
    // The welcome text: wrapped inside its 420-wide box in the middle of the
    // left half, on several lines, no ink outside the box.
    int lines = 0, outside = 0;
    bool in_line = false;
    for (int y = 400; y < 700; ++y) {
      bool ink = false;
      for (int x = 200; x < 760; ++x) {
        if (Pixel(image, x, y).r < 150) continue;
        ink = true;
        if (x < 270 || x >= 690) ++outside;
      }
      if (ink && !in_line) ++lines;
      in_line = ink;
    }
    EXPECT_GE(lines, 3);
    EXPECT_EQ(outside, 0);
    // The template's panel and its sprite, on the right half.
    EXPECT_EQ(Pixel(image, 1180, 420).g, 200);  // the badge's green
    EXPECT_EQ(Pixel(image, 1700, 500).r, 61);   // the panel
  }
}

// The socket sample: Game/Config.lua names a game server, Game/Net.lua greets
// it, and the echo comes back through _OnEvent.
TEST_F(NewGameTest, TheNewGameTalksToTheGameServerItsConfigNames) {
  ASSERT_EQ(RunCorvid("new " + Path("net") + " --name Netty").status, 0);
  test_support::CorvidChild server({"gameserver", "--port", "0"});
  ASSERT_TRUE(server.WaitFor("\n")) << server.out();
  const size_t colon = server.out().rfind(':');
  ASSERT_NE(colon, std::string::npos) << server.out();
  const int port = std::stoi(server.out().substr(colon + 1));
  std::ofstream(root_ / "net/Engine/Lua/Game/Config.lua", std::ios::trunc)
      << "return {\n  server = {ip = \"127.0.0.1\", port = " << port << "},\n}\n";
  test_support::CorvidChild run({"run", "--game", Path("net"), "--persistent", Path("net-data"), "--fast"});
  EXPECT_TRUE(run.WaitFor("server game says: hello from Netty")) << run.out();
  EXPECT_EQ(run.Stop(SIGTERM), 0) << run.out();
}

TEST_F(NewGameTest, AScriptEndsTheRunWithTheStatusItAsksFor) {
  ASSERT_EQ(RunCorvid("new " + Path("quits")).status, 0);
  std::ofstream(root_ / "quits/Engine/Lua/Bootstrap.lua", std::ios::app)
      << "local started = init\nfunction init() started(); Application.Quit(7) end\n";
  const CommandResult run = RunCorvid("run --game " + Path("quits") + " --persistent " + Path("quits-data") + " --fast", true);
  EXPECT_EQ(run.status, 7) << run.out;
}

TEST_F(NewGameTest, AFolderThatIsNotEmptyOrCannotBeWrittenIsRefusedAndNothingIsWritten) {
  fs::create_directories(root_ / "used");
  std::ofstream(root_ / "used" / "keep.txt") << "mine";
  std::ofstream(root_ / "file") << "a file";
  const struct {
    std::string dir, says;
  } cases[] = {
      {Path("used"), "is not empty"},
      {Path("file"), "is not a folder"},
      {Path("file") + "/game", "does not exist"},
      {Path("missing") + "/game", "does not exist"},
      {"/proc/corvid-new-game", "nothing was written"},
  };
  for (const auto& c : cases) {
    const CommandResult r = RunCorvid("new " + c.dir, true);
    EXPECT_EQ(r.status, 1) << c.dir << "\n" << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
  size_t entries = 0;
  for (auto& e : fs::directory_iterator(root_)) entries += e.path().filename() != "x";
  EXPECT_EQ(entries, 2u);  // "used" and "file" alone: no half-made folder beside them
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "used"), fs::directory_iterator()), 1);
  EXPECT_EQ(RunCorvid("new " + Path("q") + " --name 'a\"b'", true).status, 2);
  // An empty folder is filled in place (it may be the shell's working folder), with nothing left beside it.
  fs::create_directories(root_ / "empty");
  EXPECT_EQ(RunCorvid("new " + Path("empty") + "/.", true).status, 0);
  EXPECT_TRUE(fs::is_regular_file(root_ / "empty" / "Engine/Lua/Bootstrap.lua"));
  for (auto& e : fs::directory_iterator(root_)) EXPECT_EQ(e.path().filename().string().find(".corvid-new-"), std::string::npos);
  EXPECT_FALSE(fs::exists(root_ / "q"));
}

}  // namespace
}  // namespace corvid
