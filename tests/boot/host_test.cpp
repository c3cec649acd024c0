// Runs the real program, `corvid run`, on small game folders.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "boot/client_util.h"
#include "boot/path_util.h"
#include "boot/test_folder.h"
#include "platform/package_file.h"

namespace corvid {
namespace {

const std::string kCorvid = std::string(CORVID_BINARY_DIR) + "/bin/corvid";

struct RunResult {
  int status = -1;
  std::vector<std::string> lines;  // standard output and error, line by line
  bool Has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
  std::string Text() const {
    std::string t;
    for (const auto& l : lines) t += l + "\n";
    return t;
  }
};

RunResult RunCorvid(const std::string& args) {
  RunResult r;
  FILE* pipe = ::popen((kCorvid + " " + args + " 2>&1").c_str(), "r");
  if (!pipe) return r;
  std::string line;
  std::array<char, 4096> buf;
  while (std::fgets(buf.data(), buf.size(), pipe)) {
    line += buf.data();
    if (!line.empty() && line.back() == '\n') {
      line.pop_back();
      r.lines.push_back(line);
      line.clear();
    }
  }
  if (!line.empty()) r.lines.push_back(line);
  const int raw = ::pclose(pipe);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ClientUtil::CheckFileExist(kCorvid)) GTEST_SKIP() << kCorvid << " is not built";
    PathUtil::CreateDirectoryRecursively(dir_.Path("game/Resources"));
    PathUtil::CreateDirectoryRecursively(dir_.Path("game/StreamingAssets"));
    Write("Resources/log_config.json", R"({"content": ["Hotfix", "ModulesMgr", "I18nD", "ModuleD", "SDKDebug"]})");
    Write("StreamingAssets/modules_conf.json",
          R"({"content": [{"name": "Fight", "version": "1", "indie_type": "", "lang_type": "", "initres": false},
                          {"name": "City", "version": "1", "indie_type": "", "lang_type": "", "initres": false}]})");
    Write("StreamingAssets/assets_manifest.json", R"({"bundles": [], "assets": {}})");  // devices read one
    PathUtil::CreateDirectoryRecursively(dir_.Path("game/Engine/Lua"));
    Write("Engine/Lua/Bootstrap.lua", "function init() end");
  }
  void Write(const std::string& relative, const std::string& text) {
    ClientUtil::WriteFile(dir_.Path("game/" + relative), text);
  }
  RunResult RunGame(const std::string& extra) {
    return RunCorvid("run --game " + dir_.Path("game") + " --frames 240 --fast --persistent " + dir_.Path("persistent") +
               " " + extra);
  }
  // The four lines of a direct start, as many of them as were logged, in log order.
  static std::vector<std::string> StartLines(const RunResult& r) {
    const std::vector<std::string> wanted = {
        "SDKDebug GameSettings login_type = Domestic", "ModulesMgr Modules_Mgr Construction()",
        "ModulesMgr Modules_Mgr Init()", "Hotfix Launcher Start !EnableHotUpdate"};
    std::vector<std::string> out;
    for (const auto& l : r.lines) {
      if (std::find(wanted.begin(), wanted.end(), l) != wanted.end()) out.push_back(l);
    }
    return out;
  }
  TestFolder dir_;
};

TEST_F(HostTest, DirectStartOnLinuxAndOnAndroidFromAPackage) {
  Write("Resources/game_settings.json", R"({"EnableHotUpdate": false, "LoginType": 1})");
  const std::vector<std::string> all = {
      "SDKDebug GameSettings login_type = Domestic", "ModulesMgr Modules_Mgr Construction()",
      "ModulesMgr Modules_Mgr Init()", "Hotfix Launcher Start !EnableHotUpdate"};
  const RunResult linux_run = RunGame("--platform linux");
  EXPECT_EQ(linux_run.status, 0) << linux_run.Text();
  EXPECT_EQ(StartLines(linux_run), all) << linux_run.Text();

  // On Android the modules file comes out of the package, not the folder.
  const std::string package = dir_.Path("game.apk");
  PathUtil::CreateDirectoryRecursively(dir_.Path("game/StreamingAssets/Bundle/Base"));
  Write("StreamingAssets/Bundle/Base/ui_main.bundle", std::string(4096, 'b'));
  const RunResult pack = RunCorvid("package --streaming " + dir_.Path("game/StreamingAssets") + " --out " + package);
  ASSERT_EQ(pack.status, 0) << pack.Text();
  {
    // Bundles are stored so that they load at an offset; the rest is compressed.
    auto zip = PackageFile::OpenZip(package);
    ASSERT_NE(zip, nullptr);
    int checked = 0;
    for (const auto& e : zip->Entries()) {
      if (e.name == "assets/Bundle/Base/ui_main.bundle") checked += e.stored ? 1 : 100;
      if (e.name == "assets/modules_conf.json") checked += e.stored ? 100 : 1;
    }
    EXPECT_EQ(checked, 2);
    EXPECT_TRUE(zip->DataOffset("assets/Bundle/Base/ui_main.bundle").has_value());
  }
  std::remove(dir_.Path("game/StreamingAssets/modules_conf.json").c_str());
  const RunResult android_run = RunGame("--platform android --package " + package);
  EXPECT_EQ(android_run.status, 0) << android_run.Text();
  EXPECT_EQ(StartLines(android_run), all) << android_run.Text();
}

TEST_F(HostTest, HotUpdateOnDesktopStartsWithoutTheDirectLine) {
  Write("Resources/game_settings.json", R"({"EnableHotUpdate": true, "LoginType": 1})");
  const RunResult r = RunGame("--platform linux");
  EXPECT_EQ(r.status, 0) << r.Text();
  const auto lines = StartLines(r);
  EXPECT_EQ(lines.size(), 3u) << r.Text();
  EXPECT_FALSE(r.Has("Hotfix Launcher Start !EnableHotUpdate"));
}

TEST_F(HostTest, StartUpFailuresExitNonZeroSayingWhy) {
  struct Case {
    const char* settings;  // nullptr: no settings file at all
    std::vector<std::string> want;  // in the final message
  } cases[] = {
      {nullptr, {"start-up failed", "game_settings"}},
      {"{\"EnableHotUpdate\": false,\n \"LoginType\": 1,,}", {"start-up failed", "game_settings.json", "line 2"}},
  };
  for (const auto& c : cases) {
    std::remove(dir_.Path("game/Resources/game_settings.json").c_str());
    if (c.settings) Write("Resources/game_settings.json", c.settings);
    const RunResult r = RunGame("");
    EXPECT_NE(r.status, 0) << r.Text();
    ASSERT_FALSE(r.lines.empty());
    for (const auto& w : c.want) EXPECT_NE(r.lines.back().find(w), std::string::npos) << r.lines.back();
  }
  // Duplicate module names fail naming the name.
  Write("Resources/game_settings.json", R"({"EnableHotUpdate": false})");
  Write("StreamingAssets/modules_conf.json", R"({"content": [{"name": "Fight"}, {"name": "FIGHT"}]})");
  const RunResult dup = RunGame("");
  EXPECT_NE(dup.status, 0);
  EXPECT_NE(dup.lines.back().find("\"FIGHT\""), std::string::npos) << dup.Text();
}

TEST_F(HostTest, BadCommandLinesAndTheBootSceneFile) {
  EXPECT_EQ(RunCorvid("run").status, 2);
  EXPECT_EQ(RunCorvid("run --game x --platform amiga").status, 2);
  EXPECT_EQ(RunCorvid("run --game x --frames -3").status, 2);
  const RunResult missing = RunCorvid("run --game " + dir_.Path("nowhere") + " --frames 1 --fast");
  EXPECT_EQ(missing.status, 1);
  Write("Resources/game_settings.json", R"({"EnableHotUpdate": false})");
  PathUtil::CreateDirectoryRecursively(dir_.Path("game/Scenes"));
  Write("Scenes/boot.json", R"({"name": "boot", "objects": [{"components": [{"type": "NoSuchType"}]}]})");
  const RunResult bad_scene = RunGame("");
  EXPECT_EQ(bad_scene.status, 1);
  EXPECT_NE(bad_scene.lines.back().find("NoSuchType"), std::string::npos) << bad_scene.Text();
}

}  // namespace
}  // namespace corvid
