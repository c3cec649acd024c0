// The hot-update classes as the scripts see them.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "hotupdate/download_manager.h"
#include "hotupdate/hot_update_config.h"
#include "hotupdate/hotupdate_module.h"
#include "hotupdate/update_screens.h"
#include "support/temp_dir.h"
#include "platform/app/application.h"
#include "platform/core/engine_loop.h"
#include "platform/core/log.h"
#include "platform/core/process_state.h"
#include "platform/lua/lua_class.h"
#include "platform/platform_components.h"
#include "platform/lua/lua_state.h"
#include "platform/io/package_file.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"

namespace corvid {
namespace {

// Runs Lua chunks against the bound hot-update classes and checks, through asserts inside the
// chunks, what a script reads, writes and gets called back with. The fixture binds the platform
// and hot-update classes into one Lua state, then points the process at a temporary package folder
// and persistent folder. Run turns a Lua failure into its error text, so an empty result means the
// chunk ran to its end. Globals set by a chunk outlive it, which is how callbacks hand results to
// a later chunk. Tests that need components also install the hot-update module and start an engine
// loop before creating scene objects.
class LuaHotUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    LuaBinder binder(state_.L());
    RegisterPlatformLuaClasses(binder);
    RegisterHotUpdateLua(binder);
    // The package and the persistent folder set below are process-wide, so the reset has to come
    // before them, not after.
    ResetProcessState();
    // Nothing is expected to listen on port 1 of the local host, so a request to this domain fails
    // quickly without leaving the machine. The mixed array shows that a number and a string can
    // share a Lua table.
    test::WriteFile(dir_.File("streaming/client.json"), R"({"domain_name": "http://127.0.0.1:1", "default_channel_no": "7", "tags": [1, "a"]})");
    // The line end is not part of the version: scripts must read "1.2.3".
    test::WriteFile(dir_.File("streaming/version.txt"), "1.2.3\n");
    PackageFile::SetInstalled(PackageFile::OpenFolder(dir_.File("streaming")));
    Application::SetPersistentDataPath(dir_.File("persistent"));
  }
  void TearDown() override { ResetProcessState(); }
  // Covers both kinds of failure: a chunk that does not compile never reaches lua_pcall, and
  // either way one error value is left on the stack and popped here, so repeated calls keep the
  // stack level.
  std::string Run(const std::string& chunk) {
    lua_State* L = state_.L();
    if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
      // Copied before the pop, because the characters belong to the Lua value.
      std::string error = lua_tostring(L, -1);
      lua_pop(L, 1);
      return error;
    }
    return "";
  }
  test::TempDir dir_;
  LuaState state_;
};

// Versions compare part by part as numbers: "2.0.10" is above "2.0.9" because 10 > 9, though as
// text it would sort below. Versions with different numbers of parts raise a Lua error, which
// pcall catches. The size written through cfg is read back through C.Instance, so both must be the
// same native object and not a copied table.
TEST_F(LuaHotUpdate, ConfigurationIsReadable) {
  EXPECT_EQ(Run(R"(
    local C = HotUpdate.HotUpdateConfig
    local cfg = C.Instance
    assert(cfg.IsInit and cfg.CurVersion == "1.2.3" and cfg.VERSION_FILE_NAME == "version.txt")
    assert(cfg.ClientCfgDic.domain_name == "http://127.0.0.1:1" and cfg.ClientCfgDic.tags[2] == "a")
    assert(cfg:GetChannelNumber() == "7")
    assert(cfg:TryGetClientCfg("missing") == nil)
    assert(C.CompareVersion("2.0.10", "2.0.9") == 1)
    assert(C.GetSystemPath() == "android")
    assert(cfg.LocalVersionArr[1] == "1.2.3" and cfg.RemoteCfgDic == nil)
    cfg.WIFI_AUTO_DOWNLOAD_SIZE = 1024
    assert(C.Instance.WIFI_AUTO_DOWNLOAD_SIZE == 1024)
    local ok, err = pcall(C.CompareVersion, "1.0", "1.0.0")
    assert(not ok and err:find("版本比较异常", 1, true))
  )"), "");
}

TEST_F(LuaHotUpdate, ScriptsReadWhetherTheLastUpdateWasRolledBack) {
  EXPECT_EQ(Run("local S = HotUpdate.UpdateStaging; assert(S.RolledBack == false and S.RolledBackFrom == '')"), "");
  // Written after the first chunk has already read the defaults, so the second chunk also proves
  // that the earlier answer was not kept.
  test::WriteFile(dir_.File("persistent/update_rollback.json"), R"({"from": "1.2.4", "to": "1.2.3"})");
  EXPECT_EQ(Run(R"(
    local S = HotUpdate.UpdateStaging
    assert(S.RolledBack == true, tostring(S.RolledBack))
    assert(S.RolledBackFrom == "1.2.4" and S.RolledBackTo == "1.2.3")
  )"), "");
}

TEST_F(LuaHotUpdate, DownloadManagerRunsWithScriptCallbacks) {
  InstallHotUpdateModule();
  EngineLoop engine;
  SceneObject::Create("Launcher")->AddComponent<DownloadManager>();
  test::WriteFile(dir_.File("abc.txt"), "abc");
  // The paths become Lua globals in front of the raw string, inside single quotes, so they must
  // hold no quote or backslash. The unzip and the download report later through callbacks, which
  // store their results in the globals polled below.
  ASSERT_EQ(Run("path = '" + dir_.File("abc.txt") + "'; zip = '" + dir_.File("none.zip") + "'" + R"(
    local dm = DownloadManager.Instance
    assert(#dm.m_Loadings == 0 and dm._lastError == "")
    assert(dm:GetFileMD5(path) == "900150983CD24FB0D6963F7D28E17F72")
    assert(dm:GetFileMD5(path .. ".missing") == nil)
    dm:DebugTest()
    dm:CustomUnzipFile(zip, "/tmp", function(ok, err) unzipped = {ok, err} end)
    dm:DownloadFile("http://127.0.0.1:1/x", path .. ".dl", function(ok, code) downloaded = code end)
  )"), "");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Here a failed assert just means "not yet". A failed unzip still ends the wait, since its
  // result is a table, and an error code does too, since even 0 counts as true in Lua.
  while (std::chrono::steady_clock::now() < deadline && !Run("assert(unzipped and downloaded)").empty()) {
    // Each turn advances the engine by 0.05 s of its own time but sleeps just 1 ms, which gives
    // work outside the loop a chance to run.
    engine.Step(0.05);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // A failed extraction tells the script why.
  EXPECT_EQ(Run("assert(unzipped[1] == false and unzipped[2]:find('cannot open the archive', 1, true) "
                "and downloaded == 103)"),
            "");
}

}  // namespace
}  // namespace corvid

namespace corvid {
namespace {

// The loading screen and the message box as the scripts drive them.
TEST_F(LuaHotUpdate, ScreensAreDrivenFromScripts) {
  InstallHotUpdateModule();
  EngineLoop engine;
  // The screens come as bare object JSON, so they are placed in the objects array of a minimal
  // scene.
  engine.LoadSceneNow(*Scene::FromJson("{\"name\": \"t\", \"objects\": [" + std::string(UpdateScreensJson()) + "]}", "t"));
  // A nil progress clears the text, while 0.5 is shown as "50%". The box's button is created with
  // isHideOnClick = false, so a press runs the callback once and leaves the box open; after Hide
  // the same button refuses the press.
  ASSERT_EQ(Run(R"(
    local L = GameUILoading
    assert(L.main ~= nil and L.POSTFIXS[3] == "...")
    L.MainSetTextTips("正在初始化环境")
    L.MainSetTextProgress(nil)
    L.MainSetSliderProgress(0.25)
    assert(L.main.textLoadingTips.text == "正在初始化环境" and L.main.textLoadingProgress.text == "")
    assert(L.main.sliderLoadingProgress.value == 0.25)
    L.SetLoadingInCo("开始加载", 0.5)
    assert(L.main.textLoadingProgress.text == "50%")
    local box = SceneObject.Find("UpdateRoot").transform:Find("MessageBox").gameObject
        :GetComponent("HotUpdate.HotUpdateUIMessageBox")
    pressed = 0
    box:ShowBox("提示", "继续吗", {{text = "暂停", isHideOnClick = false, callback = function() pressed = pressed + 1 end}})
    assert(box.textCotnent.text == "继续吗" and box.gameObject.activeSelf)
    local button = box.transform:Find("Button1").gameObject:GetComponent("Button")
    assert(button:Press() and pressed == 1 and box.gameObject.activeSelf)
    box:Hide()
    assert(not box.gameObject.activeSelf and not button:Press())
    L.SetActive(false)
    assert(not L.main.gameObject.activeSelf)
  )"), "");
}

}  // namespace
}  // namespace corvid

namespace corvid {
namespace {

// The update controller of the boot scenes as the scripts reach it.
TEST_F(LuaHotUpdate, TheUpdateControllerIsReachableWithItsBoxes) {
  InstallHotUpdateModule();
  EngineLoop engine;
  engine.LoadSceneNow(*Scene::FromJson("{\"name\": \"t\", \"objects\": [" + std::string(UpdateScreensJson()) + "]}", "t"));
  // The backup index set through c is read back through P.Current, so a script always works on the
  // live controller. Unlike the button above, the common box closes once its callback has run.
  // ShowErrorInfo shows the player a general retry text, not the error code it was given.
  ASSERT_EQ(Run(R"(
    local P = HotUpdate.HotUpdateProxy
    local c = P.Current
    assert(c ~= nil, "no controller")
    assert(HotUpdateProxyDebug.Current ~= nil, "no debug controller")
    assert(HotUpdateProxyDebug.Current.DebugRoot ~= nil, "no DebugRoot")
    assert(P.IsNetworkError(101) and P.IsNetworkError(103) and not P.IsNetworkError(104))
    assert(P.GetFileName("a/b/patch_fw_1.0.1_1.0.2.zip") == "patch_fw_1.0.1_1.0.2.zip")
    assert(#c._downloadPatchList == 0 and c._curBackupIndex == 0 and not c._isCanRetry)
    c._curBackupIndex = 2
    assert(P.Current._curBackupIndex == 2)
    local box = c.uiMessageBox
    local yes = box.transform:Find("Button1").gameObject:GetComponent("Button")
    c:ShowCommonMessageBox("继续吗", function() answer = "ok" end, nil)
    assert(box.textCotnent.text == "继续吗" and box.gameObject.activeSelf)
    assert(yes:Press() and answer == "ok" and not box.gameObject.activeSelf)
    c:ShowErrorInfo("下载补丁包失败：errCode:[254]")
    assert(box.textCotnent.text == "热更新错误, 请重试" and box.gameObject.activeSelf)
    -- No announcement is configured (the content server does not answer).
    c:ShowAnnouncement()
    local panel = c.uiAnnouncement
    assert(panel.gameObject.activeSelf and panel.textContent.text == "读取维护公告失败，请联系客服人员。")
  )"), "");
}

}  // namespace
}  // namespace corvid
