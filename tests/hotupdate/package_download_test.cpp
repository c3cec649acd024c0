// The whole-package download of HotUpdateProxy against nginx and the fault
// server, with the Android installer layer recording what it was handed.
#include <gtest/gtest.h>

#include <filesystem>

#include "hotupdate/hot_update_config.h"
#include "hotupdate/hot_update_proxy.h"
#include "hotupdate/hot_update_ui_message_box.h"
#include "hotupdate/hotupdate_module.h"
#include "support/temp_dir.h"
#include "support/http_fixtures.h"
#include "patch_test_support.h"
#include "platform/app/android.h"
#include "platform/app/application.h"
#include "platform/core/engine_loop.h"
#include "platform/core/process_state.h"
#include "platform/data/json_document.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/ui/button.h"
#include "platform/ui/text.h"

namespace corvid {
namespace {

namespace fs = std::filesystem;
using HotUpdate::HotUpdateConfig;
using HotUpdate::HotUpdateProxy;
using HotUpdate::HotUpdateUIMessageBox;
using Mode = test::FaultServer::Mode;

// Drives the proxy's whole-package download from a startup configuration to its end: the installer
// is handed the package, the browser is opened, or a message box appears. The fixture builds a
// message box from this template and a proxy wired to it, and the tests set the remote
// configuration directly. DoDownloadApk returns while the transfer is still going, so tests of a
// transfer step the engine with WaitForEnd before they check the disk, the log and the box. The
// installer's records and the configuration are process-wide, so both SetUp and TearDown reset
// them.
constexpr const char* kBox = R"({"name": "Box", "active": false, "components": [
  {"type": "HotUpdate.HotUpdateUIMessageBox", "fields": {
    "textTitle": "Box/Title", "textCotnent": "Box/Content",
    "btnList": ["Box/B1", "Box/B2", "Box/B3"], "textList": ["Box/B1/L", "Box/B2/L", "Box/B3/L"]}}],
  "children": [
    {"name": "Title", "components": [{"type": "Text"}]}, {"name": "Content", "components": [{"type": "Text"}]},
    {"name": "B1", "components": [{"type": "Button"}], "children": [{"name": "L", "components": [{"type": "Text"}]}]},
    {"name": "B2", "components": [{"type": "Button"}], "children": [{"name": "L", "components": [{"type": "Text"}]}]},
    {"name": "B3", "components": [{"type": "Button"}], "children": [{"name": "L", "components": [{"type": "Text"}]}]}]})";

class PackageDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    InstallHotUpdateModule();
    // The product name gives the package its file name, so SavePath expects "Game.apk".
    Application::SetProductName("Game");
    Application::SetPersistentDataPath(dir_.File("persistent"));
    fs::create_directories(dir_.File("persistent"));
    // The template starts inactive, so BoxShown is false until the proxy opens the box.
    box_ = ObjectTemplate::FromJson(kBox, "box.json")->Instantiate()->GetComponent<HotUpdateUIMessageBox>();
    proxy_ = SceneObject::Create("HotUpdate")->AddComponent<HotUpdateProxy>();
    // No boot scene is loaded here, so the reference a scene would fill is set by hand.
    proxy_->uiMessageBox = box_;
  }
  void TearDown() override { ResetProcessState(); }
  // The startup configuration: `download_type` (none: absent) and the package address.
  static void Configure(std::optional<std::string> type, const std::string& url) {
    JsonWriter w;
    w.StartObject();
    // No type and no address leave their keys out altogether, which is not the same as writing
    // empty strings; the tests rely on the keys being absent.
    if (type) w.Key("download_type").String(*type);
    if (!url.empty()) w.Key("web_download_url").String(url);
    w.EndObject();
    auto& cfg = HotUpdateConfig::Instance();
    // Marks the remote configuration as loaded, so the proxy uses the document below without a
    // request for it.
    cfg.IsRemoteCfgInit = true;
    cfg.RemoteStartupCfgDic = JsonDocument::Parse(w.Take());
  }
  std::string SavePath() const { return dir_.File("persistent/Game.apk"); }
  bool BoxShown() const { return box_->GetSceneObject()->ActiveSelf(); }
  // Buttons and texts are paired by index. Hidden buttons are skipped, so the result is what the
  // player sees, in list order.
  std::vector<std::string> Labels() const {
    std::vector<std::string> out;
    for (size_t i = 0; i < box_->btnList.size(); ++i)
      if (box_->btnList[i]->GetSceneObject()->ActiveSelf()) out.push_back(box_->textList[i]->text());
    return out;
  }
  // A hidden button is never pressed, even if its text still matches. The result is false when no
  // visible button has the label, so callers assert it.
  bool Press(const std::string& label) {
    for (size_t i = 0; i < box_->btnList.size(); ++i)
      if (box_->btnList[i]->GetSceneObject()->ActiveSelf() && box_->textList[i]->text() == label)
        return box_->btnList[i]->Press();
    return false;
  }
  // Until the installer has the package or an error was shown.
  void WaitForEnd(LogCapture& log) {
    // Either outcome ends the wait, so the caller must still check which one it was. An installed
    // path left from an earlier run would end it at once.
    test::StepUntil(engine_, [&] {
      return !Android::ApkUtils::InstalledPaths().empty() || log.Contains("【热更新错误】");
    });
  }

  EngineLoop engine_;
  test::TempDir dir_;
  // Not owned: both point to components of scene objects, and the tests must not delete them.
  HotUpdateUIMessageBox* box_ = nullptr;
  HotUpdateProxy* proxy_ = nullptr;
};

class PackageDownloadNginx : public PackageDownloadTest {
 protected:
  void SetUp() override {
    // A failed ASSERT leaves SetUp at once, and googletest then skips the test body, so no test
    // runs against a server that did not start.
    ASSERT_TRUE(nginx_.Running()) << nginx_.ErrorLog();
    PackageDownloadTest::SetUp();
  }
  // Publishes dl/game.apk and its checksum file; the address carries a query.
  std::string Publish(const std::string& bytes, std::optional<std::string> md5 = std::nullopt) {
    test::WriteFile(nginx_.Root() + "/dl/game.apk", bytes);
    // The default checksum is the upper-case digest with no line end; a given text replaces it to
    // force a mismatch.
    test::WriteFile(nginx_.Root() + "/dl/game.txt", md5 ? *md5 : test::Upper(Md5::Encode(std::string_view(bytes))));
    return nginx_.Url("dl/game.apk?channel=7");
  }
  test::NginxServer nginx_;
};

TEST_F(PackageDownloadNginx, WithoutADownloadTypeThePackageIsDownloadedVerifiedAndInstalled) {
  // 3 << 20 is 3,145,728 bytes, which the log must show as "3.00 MB".
  const std::string apk = std::string(3 << 20, 'p');
  Configure(std::nullopt, Publish(apk));
  LogCapture log;
  proxy_->DoDownloadApk();
  WaitForEnd(log);
  EXPECT_EQ(Android::ApkUtils::InstalledPaths(), std::vector<std::string>{SavePath()});
  EXPECT_EQ(test::ReadText(SavePath()), apk);
  EXPECT_TRUE(log.Contains("开始下载APK url:[" + nginx_.Url("dl/game.apk?channel=7") + "] 大小：3.00 MB"));
  EXPECT_TRUE(log.Contains("ApkUtils.installApk " + SavePath()));
  EXPECT_TRUE(log.Contains("Install New Apk Ok"));
  EXPECT_TRUE(log.Contains("安装APK成功"));
  EXPECT_EQ(nginx_.Requests("dl/game.txt").size(), 1u);  // the checksum beside it, query kept
  EXPECT_FALSE(BoxShown());
}

TEST_F(PackageDownloadNginx, AFailedDownloadOrInstallEndsInTheErrorBox) {
  struct Case {
    const char* what;
    std::optional<std::string> md5;
    std::string installerFailure;
    const char* error;
    // Whether the package must still be on disk at the end.
    bool kept;
  };
  // A text of 32 F's has the length of a digest but another value, so the download fails with 254
  // and the file is deleted. When the installer refuses, the package has already passed its check
  // and stays.
  const std::vector<Case> cases = {
      {"digest differs", std::string(32, 'F'), "", "下载APK失败！!错误码：254", false},
      {"installer refuses", std::nullopt, "java.lang.SecurityException: no", "安装APK失败！!", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one proxy and one folder. A package, an installed path or a retry flag from
    // the previous case could satisfy this one's checks or end its wait early.
    fs::remove(SavePath());
    Android::ApkUtils::Reset();
    // Set after the reset, so the reset cannot undo it. An empty text stands for an installer that
    // accepts.
    Android::ApkUtils::SetFailure(c.installerFailure);
    proxy_->_isCanRetry = false;
    Configure(std::nullopt, Publish("package bytes", c.md5));
    LogCapture log;
    proxy_->DoDownloadApk();
    WaitForEnd(log);
    EXPECT_TRUE(log.Contains(std::string("【热更新错误】：") + c.error));
    EXPECT_EQ(fs::exists(SavePath()), c.kept);
    EXPECT_TRUE(BoxShown());
    EXPECT_EQ(Labels(), std::vector<std::string>{"重试"});
    if (!c.installerFailure.empty()) {
      EXPECT_TRUE(log.Contains("Error Install APK:" + c.installerFailure + " -- "));
    }
    // The box offers "重试" in both cases, but the flag is set just for the failed download, not for
    // the refused install.
    EXPECT_EQ(proxy_->_isCanRetry, c.installerFailure.empty());
  }
}

TEST_F(PackageDownloadTest, ANetworkErrorKeepsThePartialPackage) {
  // The server closes after half of the 100,000 bytes, so 50,000 must remain on disk. Unlike a
  // wrong digest, error 102 keeps the file.
  test::FaultServer server(Mode::CloseHalfway, std::string(100000, 'a'));
  Configure(std::nullopt, server.BaseUrl() + "/game.apk");
  LogCapture log;
  proxy_->DoDownloadApk();
  WaitForEnd(log);
  EXPECT_TRUE(log.Contains("【热更新错误】：下载APK失败！!错误码：102"));
  EXPECT_EQ(fs::file_size(SavePath()), 50000u);
  EXPECT_TRUE(proxy_->_isCanRetry);
}

TEST_F(PackageDownloadTest, WebOpensTheAddressInTheBrowser) {
  // Nothing has to answer at this address: the test checks that it was passed on unchanged, query
  // included. The engine is never stepped, so the hand-over must happen within the call.
  Configure("web", "http://127.0.0.1:1/dl/game.apk?a=1");
  LogCapture log;
  proxy_->DoDownloadApk();
  EXPECT_EQ(Application::OpenedUrls(), std::vector<std::string>{"http://127.0.0.1:1/dl/game.apk?a=1"});
  EXPECT_TRUE(log.Contains("【提示】跳转至网页下载..."));
  EXPECT_TRUE(Android::ApkUtils::InstalledPaths().empty());
}

TEST_F(PackageDownloadNginx, AllAsksAndTheBrowserButtonLeavesTheBoxOpen) {
  Configure("all", Publish("package bytes"));
  proxy_->DoDownloadApk();
  ASSERT_TRUE(BoxShown());
  EXPECT_EQ(box_->textTitle->text(), "提示");
  EXPECT_EQ(box_->textCotnent->text(),
            "请选择完整包的下载方式：\n 浏览器：打开web页面进行自动下载。\n 默认：游戏内自动下载并且覆盖安装。");
  EXPECT_EQ(Labels(), (std::vector<std::string>{"取消", "下载", "浏览器"}));
  // Opening the browser leaves the choice open, so the same box can still start the download in
  // the game; that second choice closes it.
  ASSERT_TRUE(Press("浏览器"));
  EXPECT_TRUE(BoxShown());
  EXPECT_EQ(Application::OpenedUrls().size(), 1u);
  ASSERT_TRUE(Press("下载"));
  EXPECT_FALSE(BoxShown());
  LogCapture log;
  WaitForEnd(log);
  EXPECT_EQ(Android::ApkUtils::InstalledPaths(), std::vector<std::string>{SavePath()});
  EXPECT_FALSE(Application::QuitRequested());
}

// The missing address is noticed within the call, without an engine step, and confirming the box
// asks the application to quit.
TEST_F(PackageDownloadTest, WithoutAnAddressTheGameCanOnlyClose) {
  Configure(std::nullopt, "");
  LogCapture log;
  proxy_->DoDownloadApk();
  EXPECT_TRUE(log.Contains("下载Apk URL获取失败！！"));
  EXPECT_EQ(Labels(), (std::vector<std::string>{"确定", "取消"}));
  ASSERT_TRUE(Press("确定"));
  EXPECT_TRUE(Application::QuitRequested());
}

TEST_F(PackageDownloadTest, ProgressAndChecksumAddress) {
  LogCapture log;
  // A quarter of 6 << 20 bytes is 1,572,864, shown as "1.50MB".
  proxy_->RefreshDownloadApkInfo(0.25f, 6 << 20);
  EXPECT_TRUE(log.Contains("【提示】下载进度：[1.50MB / 6.00MB]"));
  EXPECT_EQ(HotUpdateProxy::ApkMd5Url("http://h/dl/x.apk?token=abc"), "http://h/dl/x.txt?token=abc");
  // The replacement is not limited to the file name: a folder called "a.apk" becomes "a.txt" as
  // well.
  EXPECT_EQ(HotUpdateProxy::ApkMd5Url("http://h/a.apk/b.apk"), "http://h/a.txt/b.txt");
}

}  // namespace
}  // namespace corvid
