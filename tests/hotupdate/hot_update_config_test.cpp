/*
 * Checks how HotUpdateConfig turns client.json, a remote base configuration and version lists into
 * settings, and what it keeps and logs when one of them is missing or malformed. A test installs a
 * package folder or zip, writes remote files below nginx's /cdn, then asks the singleton and reads
 * the captured log. The package has to be installed before the first Instance(), which reads
 * client.json; table tests call ResetInstance() for each case so that it is read again. Remote
 * files can change at any time, as each load fetches them anew.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "boot/custom_log.h"
#include "boot/startup_error.h"
#include "hotupdate/hot_update_config.h"
#include "support/temp_dir.h"
#include "support/http_fixtures.h"
#include "platform/app/application.h"
#include "platform/core/log.h"
#include "platform/core/process_state.h"
#include "platform/io/package_file.h"

namespace corvid {
namespace {

using HotUpdate::HotUpdateConfig;

// A package folder (or APK) with "client.json" and "version.txt", a persistent
// folder, and nginx serving the remote files under /cdn.
class HotUpdateConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(nginx_.Running()) << nginx_.ErrorLog();
    // The package, paths and identifier set by a test are process-wide, so they are cleared both
    // before and after it.
    ResetProcessState();
    CustomLog::InitFromText(R"({"content": ["Hotfix"]})");
    Application::SetPersistentDataPath(dir_.File("persistent"));
    std::filesystem::create_directories(dir_.File("persistent"));
    // The same identifier is a key of "web_download_urls" in Startup(), which is why the download
    // address comes out as that entry and not as "default".
    Application::SetIdentifier("com.tovex.game");
  }
  void TearDown() override {
    ResetProcessState();
  }

  std::string Domain() const { return nginx_.Url("cdn"); }
  // The channel is a number here, but it is read as the text "1001" and picks the remote file
  // "1001_config.dis".
  std::string ClientJson(const std::string& label = "cn_release") const {
    return R"({"domain_name": ")" + Domain() + R"(", "client_label": ")" + label +
           R"(", "default_channel_no": 1001, "extra": "kept"})";
  }
  // Installs a package folder with these files.
  void InstallFolder(const std::string& client, const std::string& version = "1.0.0\n1.0.1\n") {
    const std::string folder = dir_.File("streaming");
    test::WriteFile(folder + "/client.json", client);
    test::WriteFile(folder + "/version.txt", version);
    PackageFile::SetInstalled(PackageFile::OpenFolder(folder));
  }
  void Serve(const std::string& path, const std::string& content) { test::WriteFile(nginx_.Root() + "/cdn/" + path, content); }
  // The member is inserted as raw JSON. The "default" entry beside it has another patch address,
  // so a test would notice if it were taken although the label exists.
  std::string BaseCfg(const std::string& startup_member) const {
    return R"({"cn_release": )" + startup_member + R"(, "default": {"download_patch_dir": "http://default"}})";
  }
  // The value types are mixed to cover the accepted forms: the list of addresses is a JSON array
  // inside a string, one size is text and the other a number, and the maintenance flag is the text
  // "true".
  std::string Startup() const {
    return R"({"download_version_url": ")" + nginx_.Url("cdn/version.txt") +
           R"(", "download_patch_dir": "http://main", "download_patch_dirs": "[\"http://b1\", \"http://b2\"]",
              "wifi_auto_download_size": "4096", "nowifi_auto_download_size": 100,
              "googleplay_download_url": "market://x", "module_file": ")" + nginx_.Url("cdn/modules.json") +
           R"(", "is_maintaining": "true",
              "web_download_urls": {"com.tovex.game": "http://apk/game", "default": "http://apk/default"}})";
  }

  test::NginxServer nginx_;
  test::TempDir dir_;
};

TEST_F(HotUpdateConfigTest, LoadsClientRemoteStartupAndModulesConfiguration) {
  InstallFolder(ClientJson());
  Serve("1001_config.dis", BaseCfg(Startup()));
  const std::string modules = R"({"modules": {"pvp": {"url": "http://m/pvp", "size": 12}, "bad": 5}})";
  Serve("modules.json", modules);
  // Created before the first Instance(), because the message about the domain is logged while the
  // instance is being set up.
  LogCapture log;
  HotUpdateConfig& cfg = HotUpdateConfig::Instance();
  EXPECT_TRUE(cfg.IsInit);
  EXPECT_TRUE(log.Contains("初始化热更配置: domain_name： " + Domain()));
  EXPECT_EQ(cfg.GetChannelNumber(), "1001");
  EXPECT_EQ(HotUpdateConfig::ValueText(cfg.TryGetClientCfg("extra")), "kept");

  ASSERT_TRUE(cfg.InitRemoteCfg());
  // One existence test, then one download. The failure table below counts the HEAD requests to see
  // how often a load was tried.
  EXPECT_EQ(nginx_.Requests("cdn/1001_config.dis"),
            (std::vector<std::string>{"HEAD /cdn/1001_config.dis 200 -", "GET /cdn/1001_config.dis 200 -"}));
  // The main address comes first and the extra ones follow in order, so the list has indexes 0 to
  // 2. Index 5 gives the last entry, while a negative index gives an empty string.
  EXPECT_EQ(cfg.DownloadPatchUrlList, (std::vector<std::string>{"http://main", "http://b1", "http://b2"}));
  EXPECT_EQ(cfg.MAIN_CDN, "http://main");
  EXPECT_EQ(cfg.GetDownloadPatchUrlDir(5), "http://b2");
  EXPECT_EQ(cfg.GetDownloadPatchUrlDir(-1), "");
  EXPECT_EQ(cfg.WIFI_AUTO_DOWNLOAD_SIZE, 4096);
  EXPECT_EQ(cfg.NOWIFI_AUTO_DOWNLOAD_SIZE, 100);
  EXPECT_EQ(cfg.GooglePlay_Download_URL, "market://x");
  EXPECT_TRUE(log.Contains("WIFI_AUTO_DOWNLOAD_SIZE = 4096"));
  EXPECT_TRUE(log.Contains("初始化热更配置: remoteConfigUrl： " + Domain() + "/1001_config.dis, remoteCfg: "));
  EXPECT_TRUE(cfg.IsMaintaining());
  EXPECT_EQ(cfg.GetDownloadApkURL(), "http://apk/game");
  ASSERT_TRUE(cfg.RemoteModulesInfo);
  EXPECT_EQ((*cfg.RemoteModulesInfo)["pvp"]["url"], "http://m/pvp");
  // Module values are kept as text, so the number 12 becomes "12". A module that is not an object,
  // such as "bad": 5, stays in the map with no values and doesn't fail the load.
  EXPECT_EQ((*cfg.RemoteModulesInfo)["pvp"]["size"], "12");
  EXPECT_TRUE(cfg.RemoteModulesInfo->at("bad").empty());
  EXPECT_EQ(cfg.TryGetRemoteStartupCfg("announcement_file"), "");
  EXPECT_TRUE(log.Contains("找不到远端配置中 key:announcement_file"));
  EXPECT_EQ(cfg.GetAnnouncementMaintainInfo(), "");
  EXPECT_EQ(HotUpdateConfig::GetFileSizeWithUrl(nginx_.Url("cdn/modules.json")), static_cast<int64_t>(modules.size()));
  // A missing remote file gives -1, which keeps it apart from an empty one.
  EXPECT_EQ(HotUpdateConfig::GetFileSizeWithUrl(nginx_.Url("cdn/none")), -1);
}

TEST_F(HotUpdateConfigTest, FallsBackToDefaultAndTakesStartupTextInAString) {
  InstallFolder(ClientJson("cn_beta"));
  // The startup configuration may also be a string that holds JSON. Its bad values are skipped one
  // by one: 7 is no list, so the main address remains alone, and "lots" is no number.
  Serve("1001_config.dis", R"({"cn_release": {}, "default": "{\"download_patch_dir\": \"http://d\", \"download_patch_dirs\": 7, \"wifi_auto_download_size\": \"lots\"}"})");
  LogCapture log;
  HotUpdateConfig& cfg = HotUpdateConfig::Instance();
  ASSERT_TRUE(cfg.InitRemoteCfg());
  EXPECT_TRUE(log.Contains("Hotfix 找不到 cn_beta 尝试读取 default"));
  EXPECT_EQ(cfg.DownloadPatchUrlList, (std::vector<std::string>{"http://d"}));
  EXPECT_EQ(cfg.WIFI_AUTO_DOWNLOAD_SIZE, 2097152);  // not a number: the default stays
  EXPECT_EQ(cfg.GetRemoteVerstionURL(), "");
  EXPECT_TRUE(log.Contains("获取远端版本URL失败！！download_version_url "));
  // Without a version address there is nothing to fetch, so this fails even though the remote
  // configuration itself loaded.
  EXPECT_FALSE(cfg.InitRemoteVersionList());
  EXPECT_EQ(cfg.GetDownloadApkURL(), "");
}

TEST_F(HotUpdateConfigTest, RemoteConfigurationFailures) {
  InstallFolder(ClientJson());
  struct Case {
    std::optional<std::string> served;  // none: no file (404)
    int heads;                          // existence tests made
    const char* message;
  };
  // A missing file and an empty answer may be temporary and are tried three times. Any other
  // content is final after one try, since asking again would bring the same text.
  const Case cases[] = {
      {std::nullopt, 3, "读取远程配置文件失败：["},
      {"", 3, "读取远程配置文件超时：["},  // an empty answer is asked again
      {R"({"other": {"download_patch_dir": "x"}})", 1, "Hotfix 找不到 cn_release 尝试读取 default"},
      {"this is not json", 1, "读取远程配置文件格式化失败：["},
      {"[1, 2]", 1, "读取远程配置文件格式化失败：["},
      {"{}", 1, "读取远程配置文件格式化失败：["},
      {R"({"cn_release": {"download_version_url": "x"}})", 1, "找不到Patch主下载地址！！download_patch_dir"},
      {R"({"cn_release": "{broken"})", 1, "远端启动配置格式化失败"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.served.value_or("<404>"));
    // A fresh instance and no served file for each case, so that neither settings nor content pass
    // from one row to the next.
    HotUpdateConfig::ResetInstance();
    std::filesystem::remove(nginx_.Root() + "/cdn/1001_config.dis");
    if (c.served) Serve("1001_config.dis", *c.served);
    // The request log grows over all the cases, so only the entries after this point belong to the
    // current one.
    const size_t before = nginx_.Requests("cdn/1001_config.dis").size();
    LogCapture log;
    EXPECT_FALSE(HotUpdateConfig::Instance().InitRemoteCfg());
    EXPECT_TRUE(log.Contains(c.message));
    const auto requests = nginx_.Requests("cdn/1001_config.dis");
    int heads = 0;
    for (size_t i = before; i < requests.size(); ++i) heads += requests[i].rfind("HEAD", 0) == 0;
    EXPECT_EQ(heads, c.heads);
    if (!c.served) {
      EXPECT_TRUE(log.Contains("Hotfix HotUpdatConfig InitRemoteCfg() RemoteCfgDic == null"));
    }
  }
  // A startup lookup after a failed load does not load again.
  const size_t before = nginx_.Requests("cdn/1001_config.dis").size();
  LogCapture log;
  // The instance is still the one whose load failed in the last row. The lookup must report that
  // and return an empty string, with no further request.
  EXPECT_EQ(HotUpdateConfig::Instance().TryGetRemoteStartupCfg("download_patch_dir"), "");
  EXPECT_EQ(nginx_.Requests("cdn/1001_config.dis").size(), before);
  EXPECT_TRUE(log.Contains("尝试获远端配置失败！未初始化！！ key:download_patch_dir"));
}

TEST_F(HotUpdateConfigTest, AFailedReloadLeavesNothingOfTheLastLoad) {
  InstallFolder(ClientJson());
  Serve("modules.json", R"({"modules": {"pvp": {"url": "u"}}})");
  const std::optional<std::string> failures[] = {
      std::nullopt,                                   // the base configuration is gone
      std::string(R"({"other": {"x": 1}})"),          // no startup member
      std::string(R"({"cn_release": "{broken"})"),    // a startup member that is no object
  };
  // One instance is kept for all the cases, without a reset, because the values left by the good
  // load are what the failed one must clear.
  HotUpdateConfig& cfg = HotUpdateConfig::Instance();
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.value_or("<404>"));
    Serve("1001_config.dis", BaseCfg(Startup()));
    ASSERT_TRUE(cfg.InitRemoteCfg());
    ASSERT_EQ(cfg.MAIN_CDN, "http://main");
    std::filesystem::remove(nginx_.Root() + "/cdn/1001_config.dis");
    if (failure) Serve("1001_config.dis", *failure);
    EXPECT_FALSE(cfg.InitRemoteCfg());
    // In the last two cases the base file itself parsed and only the startup part failed, so the
    // base dictionary is there. After a 404 there is none.
    EXPECT_EQ(cfg.RemoteCfgDic.has_value(), failure.has_value());  // only this load's own
    EXPECT_FALSE(cfg.RemoteStartupCfgDic);
    EXPECT_FALSE(cfg.RemoteModulesCfgDic);
    EXPECT_FALSE(cfg.RemoteModulesInfo);
    EXPECT_EQ(cfg.MAIN_CDN, "");
    EXPECT_TRUE(cfg.DownloadPatchUrlList.empty());
    EXPECT_EQ(cfg.TryGetRemoteStartupCfg("download_patch_dir"), "");
  }
}

TEST_F(HotUpdateConfigTest, RemoteVersionList) {
  InstallFolder(ClientJson());
  Serve("1001_config.dis", BaseCfg(Startup()));
  HotUpdateConfig& cfg = HotUpdateConfig::Instance();
  // Covers CRLF line ends, blanks around a version and empty lines. The list comes out trimmed and
  // without empty entries, while the raw text is kept exactly as served.
  Serve("version.txt", "1.0.0\r\n 1.0.1 \r\n\r\n1.0.2\r\n\r\n");
  ASSERT_TRUE(cfg.InitRemoteVersionList());  // loads the remote configuration on the way
  EXPECT_EQ(cfg.RemoteVersionArr, (std::vector<std::string>{"1.0.0", "1.0.1", "1.0.2"}));
  EXPECT_EQ(*cfg.RemoteVersionText, "1.0.0\r\n 1.0.1 \r\n\r\n1.0.2\r\n\r\n");

  LogCapture log;
  // Only blanks remain after trimming, which counts as a format error and not as a valid empty
  // list.
  Serve("version.txt", "\r\n \n");
  EXPECT_FALSE(cfg.InitRemoteVersionList());
  EXPECT_TRUE(log.Contains("远端版本列表格式化错误！ text:\n【\r\n \n】"));
  std::filesystem::remove(nginx_.Root() + "/cdn/version.txt");
  EXPECT_FALSE(cfg.InitRemoteVersionList());
  EXPECT_TRUE(log.Contains("找不到远端版本列表信息！ versionURL:【" + nginx_.Url("cdn/version.txt") + "】"));
}

TEST_F(HotUpdateConfigTest, LocalVersionListChoice) {
  struct Case {
    const char* package;
    std::optional<std::string> persistent;
    const char* current;
    bool package_wins;
  };
  // The last entry of each list decides. In the first row 1.0.7 beats the package's 1.0.5; in the
  // second the package's 1.1.0 beats 1.0.7.
  const Case cases[] = {
      {"1.0.4\n1.0.5\n", "1.0.5\n1.0.6\n1.0.7\n", "1.0.7", false},
      {"1.1.0", "1.0.6\r\n1.0.7\r\n", "1.1.0", true},
      {"1.0.6\n1.0.7", "1.0.7", "1.0.7", true},  // a tie: the package's list
      {"1.0.1", std::nullopt, "1.0.1", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.package);
    HotUpdateConfig::ResetInstance();
    InstallFolder(ClientJson(), c.package);
    const std::string persistent = dir_.File("persistent/version.txt");
    std::filesystem::remove(persistent);
    if (c.persistent) test::WriteFile(persistent, *c.persistent);
    HotUpdateConfig& cfg = HotUpdateConfig::Instance();
    EXPECT_EQ(cfg.PersistentVersionFilePath(), persistent);
    EXPECT_EQ(cfg.IsExistPersistentVersion(), c.persistent.has_value());
    EXPECT_EQ(cfg.CurVersion(), c.current);
    // The lists differ in each row that has both, so comparing them shows which was chosen, even
    // in the tie where the current version is 1.0.7 either way.
    EXPECT_EQ(cfg.LocalVersionArr == cfg.VersionStreamingArr, c.package_wins);
    if (!c.persistent) {
      // With no persistent list the last version reads as "0.0.0", lower than any version used
      // here.
      EXPECT_EQ(cfg.LastPersistentVersion(), "0.0.0");
    }
  }
}

TEST_F(HotUpdateConfigTest, ClientJsonInsideAnApk) {
  const std::string src = dir_.File("apk");
  test::WriteFile(src + "/assets/client.json", ClientJson());
  test::WriteFile(src + "/assets/version.txt", "2.0.0\n");
  const std::string apk = dir_.File("game.apk");
  // Zipping from inside the folder makes the entries start with "assets/", where an APK keeps such
  // files. The test needs the zip program on the path.
  ASSERT_EQ(std::system(("cd " + src + " && zip -q -r " + apk + " assets").c_str()), 0);
  auto package = PackageFile::OpenZip(apk);
  ASSERT_TRUE(package) << package.error();
  PackageFile::SetInstalled(*package);
  Application::SetProductName("Game");
  HotUpdateConfig& cfg = HotUpdateConfig::Instance();
  EXPECT_EQ(cfg.GetChannelNumber(), "1001");
  EXPECT_EQ(cfg.CurVersion(), "2.0.0");
  EXPECT_EQ(cfg.ApkName(), "Game.apk");
  EXPECT_EQ(cfg.ApkSavePath(), dir_.File("persistent/Game.apk"));
}

TEST_F(HotUpdateConfigTest, MissingOrMalformedClientJson) {
  // The empty string means no client.json at all, so an empty package is installed instead. "[1]"
  // is valid JSON but no object, and has to fail like broken text.
  for (const char* client : {"", "{not json", "[1]"}) {
    HotUpdateConfig::ResetInstance();
    if (*client) InstallFolder(client);
    else PackageFile::SetInstalled(PackageFile::OpenFolder(dir_.File("empty")));
    LogCapture log;
    HotUpdateConfig& cfg = HotUpdateConfig::Instance();
    // IsInit is true even though reading failed, so it tells that set-up has run, not that
    // client.json was usable.
    EXPECT_TRUE(cfg.IsInit);
    EXPECT_TRUE(log.Contains("初始化热更配置异常：")) << client;
    EXPECT_FALSE(cfg.TryGetClientCfg("domain_name"));
    EXPECT_TRUE(log.Contains("尝试获取客户端配置（client.json）失败！未初始化！！ key:domain_name"));
    EXPECT_FALSE(cfg.InitRemoteCfg());
  }
}

TEST(HotUpdateConfigVersions, CompareVersion) {
  // The parts are compared as numbers: as text, "10" would sort before "9" and this result would
  // be reversed.
  EXPECT_EQ(HotUpdateConfig::CompareVersion("2.0.10", "2.0.9"), 1);
  EXPECT_EQ(HotUpdateConfig::CompareVersion("1.9.0", "1.10.0"), -1);
  EXPECT_EQ(HotUpdateConfig::CompareVersion("1.0.3", "1.0.3"), 0);
  try {
    // Versions with different numbers of parts, here two against three, throw instead of being
    // padded with zeros.
    HotUpdateConfig::CompareVersion("1.0", "1.0.0");
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "版本比较异常！版本格式不一致！！ v1:[1.0]  v2:[1.0.0]");
  }
  EXPECT_EQ(HotUpdateConfig::GetSystemPath(), "android");
  // A missing local file has length 0, unlike GetFileSizeWithUrl, which gives -1 for a missing
  // remote one.
  EXPECT_EQ(HotUpdateConfig::GetFileLength("/nonexistent/file"), 0);
}

}  // namespace
}  // namespace corvid
