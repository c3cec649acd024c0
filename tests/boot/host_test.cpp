// Runs the real program, `corvid run`, on small game folders.
#include <gtest/gtest.h>

#include "support/corvid_command.h"
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "boot/client_util.h"
#include "boot/path_util.h"
#include "support/temp_dir.h"
#include "platform/io/package_file.h"

namespace corvid {
namespace {

using test_support::CommandResult;
using test_support::CorvidBuilt;
using test_support::CorvidPath;
using test_support::RunCorvid;

// Builds a minimal game folder for each test and runs the program on it. game_settings.json is
// left out on purpose: each test writes the settings it needs, and one runs without any.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CorvidBuilt()) << CorvidPath() << " is not built";
    PathUtil::CreateDirectoryRecursively(dir_.File("game/Resources"));
    PathUtil::CreateDirectoryRecursively(dir_.File("game/StreamingAssets"));
    // The list includes Hotfix, ModulesMgr and SDKDebug, the first words of the lines that
    // StartLines looks for.
    Write("Resources/log_config.json", R"({"content": ["Hotfix", "ModulesMgr", "I18nD", "ModuleD", "SDKDebug"]})");
    Write("StreamingAssets/modules_conf.json",
          R"({"content": [{"name": "Fight", "version": "1", "indie_type": "", "lang_type": "", "initres": false},
                          {"name": "City", "version": "1", "indie_type": "", "lang_type": "", "initres": false}]})");
    Write("StreamingAssets/assets_manifest.json", R"({"bundles": [], "assets": {}})");  // devices read one
    PathUtil::CreateDirectoryRecursively(dir_.File("game/Engine/Lua"));
    // An init that does nothing, so that the runs depend on the program's own start and not on
    // game scripts.
    Write("Engine/Lua/Bootstrap.lua", "function init() end");
  }
  void Write(const std::string& relative, const std::string& text) {
    ClientUtil::WriteFile(dir_.File("game/" + relative), text);
  }
  CommandResult RunGame(const std::string& extra) {
    return RunCorvid("run --game " + dir_.File("game") + " --frames 240 --fast --persistent " + dir_.File("persistent") +
               " " + extra, true);
  }
  // The four lines of a direct start, as many of them as were logged, in log order.
  static std::vector<std::string> StartLines(const CommandResult& r) {
    // Compared as whole lines. A line logged twice is kept twice and order is kept too, so
    // comparing the result with the full list also catches repeats and swapped steps.
    const std::vector<std::string> wanted = {
        "SDKDebug GameSettings login_type = Domestic", "ModulesMgr Modules_Mgr Construction()",
        "ModulesMgr Modules_Mgr Init()", "Hotfix Launcher Start !EnableHotUpdate"};
    std::vector<std::string> out;
    for (const auto& l : r.Lines()) {
      if (std::find(wanted.begin(), wanted.end(), l) != wanted.end()) out.push_back(l);
    }
    return out;
  }
  test::TempDir dir_;
};

TEST_F(HostTest, DirectStartOnLinuxAndOnAndroidFromAPackage) {
  Write("Resources/game_settings.json", R"({"EnableHotUpdate": false, "LoginType": 1})");
  const std::vector<std::string> all = {
      "SDKDebug GameSettings login_type = Domestic", "ModulesMgr Modules_Mgr Construction()",
      "ModulesMgr Modules_Mgr Init()", "Hotfix Launcher Start !EnableHotUpdate"};
  const CommandResult linux_run = RunGame("--platform linux");
  EXPECT_EQ(linux_run.status, 0) << linux_run.out;
  EXPECT_EQ(StartLines(linux_run), all) << linux_run.out;

  // On Android the modules file comes out of the package, not the folder.
  const std::string package = dir_.File("game.apk");
  PathUtil::CreateDirectoryRecursively(dir_.File("game/StreamingAssets/Bundle/Base"));
  // A run of one repeated byte compresses very well, so finding this entry stored shows that
  // bundles are left uncompressed by rule and not because compression gained nothing.
  Write("StreamingAssets/Bundle/Base/ui_main.bundle", std::string(4096, 'b'));
  const CommandResult pack = RunCorvid("package --streaming " + dir_.File("game/StreamingAssets") + " --out " + package, true);
  ASSERT_EQ(pack.status, 0) << pack.out;
  {
    // Bundles are stored so that they load at an offset; the rest is compressed.
    auto opened = PackageFile::OpenZip(package);
    ASSERT_TRUE(opened) << opened.error();
    const auto& zip = *opened;
    // A right entry adds 1, a wrong one 100 and a missing one nothing. The sum is 2 only when both
    // are present and packed as expected; one wrong entry gives 101.
    int checked = 0;
    for (const auto& e : zip->Entries()) {
      if (e.name == "assets/Bundle/Base/ui_main.bundle") checked += e.stored ? 1 : 100;
      if (e.name == "assets/modules_conf.json") checked += e.stored ? 100 : 1;
    }
    EXPECT_EQ(checked, 2);
    EXPECT_TRUE(zip->DataOffset("assets/Bundle/Base/ui_main.bundle").has_value());
  }
  // With the file gone from the folder, the Android run can only get its modules from the package.
  std::remove(dir_.File("game/StreamingAssets/modules_conf.json").c_str());
  const CommandResult android_run = RunGame("--platform android --package " + package);
  EXPECT_EQ(android_run.status, 0) << android_run.out;
  EXPECT_EQ(StartLines(android_run), all) << android_run.out;
}

TEST_F(HostTest, HotUpdateOnDesktopStartsWithoutTheDirectLine) {
  Write("Resources/game_settings.json", R"({"EnableHotUpdate": true, "LoginType": 1})");
  const CommandResult r = RunGame("--platform linux");
  EXPECT_EQ(r.status, 0) << r.out;
  const auto lines = StartLines(r);
  // The settings line and the two module manager lines remain; only the line of the direct start
  // is missing.
  EXPECT_EQ(lines.size(), 3u) << r.out;
  EXPECT_FALSE(r.HasLine("Hotfix Launcher Start !EnableHotUpdate"));
}

// Each case must end with a non-zero status and a last output line that names the cause, so the
// checks look at Lines().back() and not at the whole output.
TEST_F(HostTest, StartUpFailuresExitNonZeroSayingWhy) {
  struct Case {
    const char* settings;  // nullptr: no settings file at all
    std::vector<std::string> want;  // in the final message
  } cases[] = {
      {nullptr, {"start-up failed", "game_settings"}},
      {"{\"EnableHotUpdate\": false,\n \"LoginType\": 1,,}", {"start-up failed", "game_settings.json", "line 2"}},
  };
  for (const auto& c : cases) {
    // Removed on each turn, so the case without settings finds no file and no case sees the one
    // before it.
    std::remove(dir_.File("game/Resources/game_settings.json").c_str());
    if (c.settings) Write("Resources/game_settings.json", c.settings);
    const CommandResult r = RunGame("");
    EXPECT_NE(r.status, 0) << r.out;
    // back() on an empty list is undefined, so the test stops here if nothing was printed.
    ASSERT_FALSE(r.Lines().empty());
    for (const auto& w : c.want) EXPECT_NE(r.Lines().back().find(w), std::string::npos) << r.Lines().back();
  }
  // Duplicate module names fail naming the name.
  Write("Resources/game_settings.json", R"({"EnableHotUpdate": false})");
  // The two names differ only in case, so this also shows that module names are compared without
  // regard to it. The message quotes the second spelling.
  Write("StreamingAssets/modules_conf.json", R"({"content": [{"name": "Fight"}, {"name": "FIGHT"}]})");
  const CommandResult dup = RunGame("");
  EXPECT_NE(dup.status, 0);
  EXPECT_NE(dup.Lines().back().find("\"FIGHT\""), std::string::npos) << dup.out;
}

// Status 2 stands for a command line that can't be used, status 1 for a valid one whose work
// failed.
TEST_F(HostTest, BadCommandLinesAndTheBootSceneFile) {
  EXPECT_EQ(RunCorvid("run", true).status, 2);
  // The folder x isn't created by the test, yet the status is 2 and not 1, so the options are
  // checked before the folder matters.
  EXPECT_EQ(RunCorvid("run --game x --platform amiga", true).status, 2);
  EXPECT_EQ(RunCorvid("run --game x --frames -3", true).status, 2);
  PathUtil::CreateDirectoryRecursively(dir_.File("empty"));
  const CommandResult empty = RunCorvid("package --streaming " + dir_.File("empty") + " --out " + dir_.File("e.apk"), true);
  EXPECT_EQ(empty.status, 1);
  EXPECT_TRUE(empty.HasLine("corvid package: " + dir_.File("empty") + " holds no files")) << empty.out;
  const CommandResult missing = RunCorvid("run --game " + dir_.File("nowhere") + " --frames 1 --fast", true);
  EXPECT_EQ(missing.status, 1);
  // Valid settings let the start get as far as the boot scene, so the failure below comes from the
  // unknown component type.
  Write("Resources/game_settings.json", R"({"EnableHotUpdate": false})");
  PathUtil::CreateDirectoryRecursively(dir_.File("game/Scenes"));
  Write("Scenes/boot.json", R"({"name": "boot", "objects": [{"components": [{"type": "NoSuchType"}]}]})");
  const CommandResult bad_scene = RunGame("");
  EXPECT_EQ(bad_scene.status, 1);
  EXPECT_NE(bad_scene.Lines().back().find("NoSuchType"), std::string::npos) << bad_scene.out;
}

}  // namespace
}  // namespace corvid
