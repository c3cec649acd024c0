/*
 * Checks how boot-time configuration is read: enabled log tags, game settings and their defaults,
 * the module list that maps bundle names to folders, and version and action files. The tests write
 * small files into the fixture's game folder and then call the code that reads them. The
 * singletons keep what they loaded, so a loaded instance has to be reset before another version of
 * its file is read. Tests that compare tagged log lines must enable the tags first.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "boot/client_util.h"
#include "boot/custom_log.h"
#include "boot/game_settings.h"
#include "boot/modules_mgr.h"
#include "boot/startup_error.h"
#include "support/boot_fixture.h"
#include "platform/core/log.h"
#include "platform/io/zip_writer.h"

namespace corvid {
namespace {

using SettingsTest = BootFixture;

// No tag is enabled before Init, and each initialisation replaces the set, so the empty list
// switches Hotfix off again. The unknown name in the file is passed over without an error.
TEST_F(SettingsTest, TaggedLogWritesOnlyEnabledTagsAfterInit) {
  LogCapture log;
  CustomLog::LogTag(TagLog::Hotfix, "before init");
  WriteResource("log_config.json", R"({"content": ["Hotfix", "NoSuchTag"]})");
  CustomLog::Init();
  CustomLog::LogTag(TagLog::Hotfix, "on");
  CustomLog::LogTag(TagLog::SDKDebug, "off");
  CustomLog::InitFromText(R"({"content": []})");
  CustomLog::LogTag(TagLog::Hotfix, "after empty");
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{"Hotfix on"}));
}

TEST_F(SettingsTest, GameSettingsDefaultsAndLoginType) {
  CustomLog::InitFromText(kAllTags);
  LogCapture log;
  GameSettings& s = GameSettings::Instance();
  EXPECT_EQ(s.runtime_mode, RuntimeType::EditorRuntime);
  EXPECT_EQ(s.config, nullptr);
  s.InitFromText("{}");
  EXPECT_TRUE(s.config->EnableHotUpdate);
  EXPECT_TRUE(s.config->EnableSDKReport);
  EXPECT_FALSE(s.config->DebugPack);
  EXPECT_EQ(s.login_type, LoginType::None);
  EXPECT_EQ(s.login_mode, LoginMode::SDK);
  EXPECT_EQ(s.runtime_mode, RuntimeType::DomesticRuntime);
  // 7 matches no named login type; the number is kept and logged as it is, where a known value is
  // logged by name.
  s.InitFromText(R"({"LoginType": 7})");
  EXPECT_EQ(static_cast<int>(s.login_type), 7);
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{"SDKDebug GameSettings strContent = {}",
                                                   "SDKDebug GameSettings login_type = None",
                                                   "SDKDebug GameSettings strContent = {\"LoginType\": 7}",
                                                   "SDKDebug GameSettings login_type = 7"}));
}

TEST_F(SettingsTest, BadSettingsFilesNameTheFileAndPosition) {
  struct Case {
    const char* text;
    const char* want;  // in the message besides the file name
  } cases[] = {
      {"{\"EnableHotUpdate\": false,\n  \"LoginType\": }", "line 2"},
      {R"({"EnableHotUpdate": "yes"})", "member \"EnableHotUpdate\""},
      {R"([1, 2])", "expected an object"},
  };
  for (const auto& c : cases) {
    GameSettings::ResetInstance();
    WriteResource("game_settings.json", c.text);
    try {
      GameSettings::Instance().Init();
      // Records the failure but lets the loop go on, so one wrongly accepted file does not hide
      // the remaining cases.
      ADD_FAILURE() << c.text;
    } catch (const StartupError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find("game_settings.json"), std::string::npos) << what;
      EXPECT_NE(what.find(c.want), std::string::npos) << what;
    }
  }
  GameSettings::ResetInstance();
  std::remove(GamePath("Resources/game_settings.json").c_str());
  EXPECT_THROW(GameSettings::Instance().Init(), StartupError);
}

// The mark's three bytes stand before the first brace, where they are not valid JSON, so each of
// the three readers has to drop them.
TEST_F(SettingsTest, FilesSavedWithAByteOrderMarkReadAsText) {
  const std::string bom = "\xEF\xBB\xBF";
  WriteResource("log_config.json", bom + R"({"content": ["SDKDebug"]})");
  WriteResource("game_settings.json", bom + R"({"LoginType": 2})");
  WriteStreaming("modules_conf.json", bom + R"({"content": [{"name": "Fight"}]})");
  LogCapture log;
  CustomLog::Init();
  GameSettings::Instance().Init();
  EXPECT_EQ(GameSettings::Instance().login_type, LoginType::Oversea);
  EXPECT_TRUE(log.Contains("SDKDebug GameSettings strContent = {\"LoginType\": 2}\n"));
  EXPECT_EQ(Modules_Mgr::Instance().GetModuleDir("fight_ui"), "Fight");
}

// Names are lower-cased into keys and kept in file order; a lookup takes the first key contained
// in the bundle name. "fightboss_ui" contains "fight", which is listed first, so a longer name
// wins only if it is listed before its prefix. No match gives "Base" and a null module info.
TEST_F(SettingsTest, ModuleDirectoriesFirstListedSubstringWins) {
  const Modules_Mgr m(R"({"content": [{"name": "Fight"}, {"name": "FightBoss"}, {"name": "City"}]})");
  EXPECT_EQ(m.GetModuleDir("fightboss_ui"), "Fight");
  EXPECT_EQ(m.GetModuleDir("city_map"), "City");
  EXPECT_EQ(m.GetModuleDir("common_ui"), "Base");
  EXPECT_EQ(m.GetModuleDir("FIGHT_UI"), "Base");  // bundle names are expected in lower case
  EXPECT_EQ(m.GetModuleInfo("common_ui"), nullptr);
  ASSERT_EQ(m.dicModuleInfo().size(), 3u);
  EXPECT_EQ(m.dicModuleInfo()[1].first, "fightboss");
}

TEST_F(SettingsTest, ModulesFileIsReadOnFirstAccessAndDuplicatesFail) {
  CustomLog::InitFromText(kAllTags);
  WriteStreaming("modules_conf.json", kTwoModules);
  {
    LogCapture log;
    Modules_Mgr::Instance().Init();
    const auto lines = log.Texts();
    // An ASSERT, because the indexing below needs all five lines: construction, file text, one for
    // each of two modules, and Init.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "ModulesMgr Modules_Mgr Construction()");
    EXPECT_EQ(lines[1].rfind("ModulesMgr Modules_Mgr modules_str = {", 0), 0u);
    EXPECT_EQ(lines[2], "ModulesMgr eachModuleInfo name = Fight");
    EXPECT_EQ(lines[4], "ModulesMgr Modules_Mgr Init()");
    EXPECT_TRUE(Modules_Mgr::Instance().GetModuleInfo("fight_a")->initres);
  }
  Modules_Mgr::ResetInstance();
  // The names differ only in case, so they collide once lower-cased, and the message quotes the
  // shared key.
  WriteStreaming("modules_conf.json", R"({"content": [{"name": "Fight"}, {"name": "fight"}]})");
  try {
    Modules_Mgr::Instance();
    FAIL();
  } catch (const StartupError& e) {
    EXPECT_NE(std::string(e.what()).find("\"fight\""), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("modules_conf.json"), std::string::npos) << e.what();
  }
  // No reset is needed here: the failed construction left no instance behind, so the next access
  // reads the file again.
  std::remove(GamePath("StreamingAssets/modules_conf.json").c_str());
  try {
    Modules_Mgr::Instance();
    FAIL();
  } catch (const StartupError& e) {
    EXPECT_NE(std::string(e.what()).find("modules_conf.json: the file is missing"), std::string::npos) << e.what();
  }

  // A damaged entry of the package is not called missing.
  std::string json = R"({"content": [)";
  for (int i = 0; i < 200; ++i) json += std::string(i ? "," : "") + R"({"name": "M)" + std::to_string(i) + "\"}";
  json += "]}";
  const std::string package = GamePath("package.apk");
  ZipWriter zip(package);
  ASSERT_TRUE(zip.AddBytes("assets/modules_conf.json", json));
  ASSERT_TRUE(zip.Commit());
  std::string bytes = ClientUtil::ReadFile(package);
  // The first local header: 30 bytes, then the name and the extra field, then the data.
  const size_t data = 30 + static_cast<unsigned char>(bytes[26]) + static_cast<unsigned char>(bytes[28]);
  // Alters 20 bytes of data and no header, so the package still opens and only reading the entry
  // fails. XOR with a non-zero value changes each byte, whatever it was.
  for (size_t i = data + 4; i < data + 24; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
  std::ofstream(package, std::ios::binary | std::ios::trunc) << bytes;
  PackageFile::SetInstalled(PackageFile::OpenZip(package).value_or(nullptr));
  ASSERT_NE(PackageFile::Installed(), nullptr);
  try {
    Modules_Mgr::Instance();
    FAIL();
  } catch (const StartupError& e) {
    EXPECT_NE(std::string(e.what()).find("package.apk!assets/modules_conf.json: the file is damaged"),
              std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace corvid

namespace corvid {
namespace {

using InstalledFilesTest = BootFixture;

TEST_F(InstalledFilesTest, CurrentVersionIsTheNewerListAndActionConfigsComeFromThePackage) {
  CustomLog::InitFromText(kAllTags);
  struct Case {
    const char* package;     // nullptr: no file
    const char* persistent;  // nullptr: no file
    const char* want;
  } cases[] = {
      {"1.0.0\n1.0.2\n", "1.0.0\n1.0.3\n", "1.0.3"},  // downloaded state is newer
      {"1.0.0\n1.0.3\n", "1.0.2\n", "1.0.3"},
      {"1.0.3\n", "1.0.3\n", "1.0.3"},                // a tie takes the package list
      {"1.0.1\n", nullptr, "1.0.1"},
      {nullptr, nullptr, "0.0.0"},
  };
  for (const auto& c : cases) {
    // Both files are removed first, because a null in the table means no file and the previous
    // case may have left one.
    std::remove(GamePath("StreamingAssets/version.txt").c_str());
    std::remove(dir_.File("persistent/version.txt").c_str());
    if (c.package) WriteStreaming("version.txt", c.package);
    if (c.persistent) ClientUtil::WriteFile(dir_.File("persistent/version.txt"), c.persistent);
    LogCapture log;
    EXPECT_EQ(ClientUtil::GetCurrentVersion(), c.want);
    EXPECT_TRUE(log.Contains(std::string("Hotfix CurVersion = ") + c.want));
  }
  PathUtil::CreateDirectoryRecursively(GamePath("StreamingAssets/Config/Action"));
  WriteStreaming("Config/Action/attack.json", "{}");
  EXPECT_EQ(ClientUtil::ReadActionCfg("attack.json"), "{}\n");
  LogCapture log;
  // A missing action file gives empty text and one logged error, not an exception.
  EXPECT_EQ(ClientUtil::ReadActionCfg("missing.json"), "");
  EXPECT_EQ(log.Texts(LogLevel::Error).size(), 1u);
}

}  // namespace
}  // namespace corvid
