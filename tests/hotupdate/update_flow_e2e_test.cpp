// The update flow end to end (see update_e2e_fixture.h for the set-up).
#include "update_e2e_fixture.h"

#include <algorithm>
#include <fstream>
#include <string_view>

namespace corvid::test {
namespace {

TEST_F(UpdateFlowE2E, TwoPatchesBringTheClientToTheNewestScriptsThenItIsUpToDate) {
  const fs::path tree = Serve("main", {"1.0.1", "1.0.2", "1.0.3"});
  const std::string a = "current/patch/android/patch_fw_1.0.1_1.0.2.zip";
  const std::string b = "current/patch/android/patch_fw_1.0.2_1.0.3.zip";
  const size_t a_before = Gets(a), b_before = Gets(b);

  ClientRun first = Run("Bootstrap 1.0.3");
  ASSERT_TRUE(first.reached) << first.out;
  EXPECT_EQ(Gets(a), a_before + 1);
  EXPECT_EQ(Gets(b), b_before + 1);
  EXPECT_EQ(ReadText(persistent_.File("version.txt")), ReadText((tree / "version.txt").string()));
  EXPECT_EQ(PatchArchivesLeft(), std::vector<std::string>{});
  EXPECT_FALSE(first.Has("最新版本，不需要更新"));
  // A tree published without hotfix scripts says so: the client finds the member, empty.
  EXPECT_FALSE(first.Has("找不到远端配置中 key:hotfix_scripts")) << first.out;
  EXPECT_TRUE(first.Has("hotfix_scripts : {}")) << first.out;

  ClientRun second = Run("Bootstrap 1.0.3");
  ASSERT_TRUE(second.reached) << second.out;
  EXPECT_TRUE(second.Has("最新版本，不需要更新")) << second.out;
  EXPECT_EQ(Gets(a), a_before + 1);
  EXPECT_EQ(Gets(b), b_before + 1);
}

TEST_F(UpdateFlowE2E, AHotfixScriptPublishedForTheNewestVersionRunsAfterTheUpdate) {
  const fs::path fixes = fs::path(dir_->Path()) / "fixes";
  Write(fixes / "Version.lua", "return '1.0.3 with a hotfix'\n");
  Serve("hotfix", {"1.0.1", "1.0.2", "1.0.3"}, "", "--hotfix 1.0.3=" + fixes.string());
  // The server's log is the suite's: count from here.
  const auto before = Gets("current/hotfix/1.0.3/Version.lua");
  ClientRun r = Run("Bootstrap 1.0.3 with a hotfix");
  EXPECT_TRUE(r.reached) << r.out;
  EXPECT_EQ(Gets("current/hotfix/1.0.3/Version.lua"), before + 1);
}

TEST_F(UpdateFlowE2E, ANewPackageOverOlderDownloadsWipesThemFirst) {
  Serve("main", {"1.0.1", "1.0.2", "1.0.3"});
  ASSERT_TRUE(Run("Bootstrap 1.0.3").reached);
  ASSERT_TRUE(fs::exists(persistent_.File("Lua64")));
  // The player installs the 1.0.3 package over the downloaded 1.0.3 content.
  const fs::path w = dir_->Path();
  fs::copy(w / "rel/1.0.3", w / "streaming-1.0.3", fs::copy_options::recursive);
  for (const char* f : {"modules_conf.json", "client.json"}) fs::copy(w / "streaming" / f, w / "streaming-1.0.3" / f);
  Write(w / "streaming-1.0.3/version.txt", "1.0.3");
  auto packaged = RunCorvid("package --streaming " + (w / "streaming-1.0.3").string() + " --out " +
                            (w / "package-1.0.3.apk").string());
  ASSERT_EQ(packaged.status, 0) << packaged.err;

  ClientRun r = Run("Bootstrap 1.0.3", {"--package", (w / "package-1.0.3.apk").string()});
  ASSERT_TRUE(r.reached) << r.out;
  EXPECT_TRUE(r.Has("尝试删除目录：" + persistent_.File("Lua64"))) << r.out;
  EXPECT_TRUE(r.Has("尝试删除文件：" + persistent_.File("version.txt"))) << r.out;
  EXPECT_TRUE(r.Has("最新版本，不需要更新")) << r.out;
  for (const char* gone : {"Lua64", "Bundle", "assets_manifest.json", "version.txt"})
    EXPECT_FALSE(fs::exists(persistent_.File(gone))) << gone;
}

TEST_F(UpdateFlowE2E, AnUnlistedOrTooOldPackageIsSentToThePackageBox) {
  struct Case {
    const char* tree;
    std::vector<std::string> releases;
    const char* startup;
    const char* box;  // "" for none: the update goes on
  };
  const Case cases[] = {
      {"unlisted", {"1.0.2", "1.0.3"}, "", "【需要下载新版本】：本地版本在远端服务器列表找不到，需要重新下载"},
      {"forced", {"1.0.1", "1.0.2", "1.0.3"}, R"({"force_download_version": "1.0.2"})",
       "【需要下载新版本】：本地版本过旧，需要重新下载"},
      {"forced-equal", {"1.0.1", "1.0.2", "1.0.3"}, R"({"force_download_version": "1.0.1"})", ""},
  };
  for (const auto& c : cases) {
    Serve(c.tree, c.releases, c.startup);
    fs::remove_all(persistent_.Path());
    fs::create_directories(persistent_.Path());
    ClientRun r = Run(*c.box ? c.box : "Bootstrap 1.0.3");
    EXPECT_TRUE(r.reached) << c.tree << "\n" << r.out;
    if (!*c.box) {
      EXPECT_FALSE(r.Has("【需要下载新版本】")) << c.tree;
    } else {
      EXPECT_FALSE(r.Has("DoDownloadPatch")) << c.tree;
    }
  }
}

TEST_F(UpdateFlowE2E, BadServerFilesEndTheAttemptWithTheErrorBoxNeverAStart) {
  struct Case {
    const char* tree;
    const char* file;     // in the tree, replaced after publishing
    std::string content;
    const char* error;    // the error box's logged reason
  };
  const std::string config_with = R"({"default": {"download_version_url": ")" + nginx_->Url("current/version.txt") +
                                  R"(", "download_patch_dir": ")" + nginx_->Url("current/patch") + R"(")";
  const Case cases[] = {
      {"config-not-json", "1_config.dis", "{\"default\": ", "【热更新错误】：远端配置初始化失败！"},
      {"config-empty-member", "1_config.dis", R"({"default": ""})", "【热更新错误】：远端配置初始化失败！"},
      {"config-no-patch-dir", "1_config.dis",
       R"({"default": {"download_version_url": ")" + nginx_->Url("current/version.txt") + R"("}})",
       "【热更新错误】：远端配置初始化失败！"},
      {"list-empty", "version.txt", "\n\n", "【热更新错误】：读取远端版本列表失败！"},
      {"list-missing", "version.txt", "", "【热更新错误】：尝试读取版本文件失败！找不到配置："},
      {"forced-other-format", "1_config.dis", config_with + R"(, "force_download_version": "1.0"}})",
       "【热更新错误】：版本比较异常！版本格式不一致！！ v1:[1.0]  v2:[1.0.1]"},
  };
  for (const auto& c : cases) {
    const fs::path tree = Serve(c.tree, {"1.0.1", "1.0.2"});
    if (std::string(c.tree) == "list-missing") fs::remove(tree / c.file);
    else Write(tree / c.file, c.content);
    fs::remove_all(persistent_.Path());
    fs::create_directories(persistent_.Path());
    ClientRun r = Run(c.error);
    EXPECT_TRUE(r.reached) << c.tree << "\n" << r.out;
    EXPECT_FALSE(r.Has("Bootstrap")) << c.tree;
  }
}

TEST_F(UpdateFlowE2E, OnACarrierNetworkAnUpdateAboveItsThresholdAsksAndCancelEndsTheRun) {
  // 600 KiB that deflate cannot shrink, against the carrier threshold of 512 KiB.
  Variant("1.0.2-600k", "1.0.2", {{"Bundle/Base/big.ab", Noise(600 * 1024, 1)}});
  Serve("carrier", {"1.0.1", "1.0.2-600k:1.0.2"});
  const std::string patch = "current/patch/android/patch_fw_1.0.1_1.0.2.zip";
  const size_t before = Gets(patch);
  ClientRun r = Run("", {"--network", "carrier", "--press", "取消"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(r.Has("需要下载大小： 0.59 MB大小的资源")) << r.out;
  EXPECT_FALSE(r.Has("DoDownloadPatch")) << r.out;
  EXPECT_FALSE(r.Has("Bootstrap")) << r.out;
  EXPECT_EQ(Gets(patch), before);
}

TEST_F(UpdateFlowE2E, OnWifiAnUpdateOfExactlyTheThresholdDownloadsWithoutAsking) {
  // One stored entry named "n": 30 + 1 + data + 46 + 1 + 22 bytes of archive.
  Variant("1.0.2-2m", "1.0.1", {{"n", Noise(2097152 - 100, 2)}});
  const fs::path tree = Serve("wifi", {"1.0.1", "1.0.2-2m:1.0.2"});
  ASSERT_EQ(fs::file_size(tree / "patch/android/patch_fw_1.0.1_1.0.2.zip"), 2097152u);
  ClientRun r = Run("Bootstrap 1.0.1", {"--network", "wifi"});
  ASSERT_TRUE(r.reached) << r.out;
  EXPECT_TRUE(r.Has("下载补丁包完成 [0]")) << r.out;
  EXPECT_FALSE(r.Has("需要下载大小： ")) << r.out;  // the box's text; the log line has no blank
  EXPECT_EQ(ReadText(persistent_.File("n")), Noise(2097152 - 100, 2));
}

TEST_F(UpdateFlowE2E, ABaseAddressThatCannotTellSizesIsLeftForTheNextFromTheConfigurationCheck) {
  FaultServer fault(FaultServer::Mode::HeadError, "x");
  const std::string fault_base = fault.Url().substr(0, fault.Url().rfind('/'));
  const fs::path tree = Serve("fault-base", {"1.0.1", "1.0.2", "1.0.3"});
  Write(tree / "1_config.dis", R"({"default": {"download_version_url": ")" + nginx_->Url("current/version.txt") +
                                   R"(", "download_patch_dir": ")" + fault_base + R"(", "download_patch_dirs": [")" +
                                   nginx_->Url("current/patch") + R"("]}})");
  ClientRun r = Run("Bootstrap 1.0.3", {"--press", "重试"});
  ASSERT_TRUE(r.reached) << r.out;
  EXPECT_TRUE(r.Has("【热更新错误】：获取下载信息失败！请检查网络")) << r.out;
  EXPECT_FALSE(fault.Requests().empty());
  // No download had failed, so the retry starts over from the configuration
  // check, and against the next base address.
  size_t checks = 0;
  for (size_t at = r.out.find("DoCheckConfig 检查配置"); at != std::string::npos; at = r.out.find("DoCheckConfig", at + 1))
    ++checks;
  EXPECT_EQ(checks, 2u);
}

// The last line of what a run printed.
std::string LastLine(const std::string& out) {
  const size_t end = out.find_last_not_of('\n');
  if (end == std::string::npos) return "";
  const size_t start = out.rfind('\n', end);
  return out.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

TEST_F(UpdateFlowE2E, ARunThatEndsInsideTheUpdateEndsWithStatusThreeAndSaysWhy) {
  // The archive's server tells its size but never sends it: the frames run out during the download.
  FaultServer silent(FaultServer::Mode::GetNeverAnswers, Noise(4096, 3));
  const fs::path tree = Serve("inside", {"1.0.1", "1.0.2"});
  Write(tree / "1_config.dis", R"({"default": {"download_version_url": ")" + nginx_->Url("current/version.txt") +
                                   R"(", "download_patch_dir": ")" + silent.BaseUrl() + R"("}})");
  const auto no_signal = [](const std::string&) { return 0; };
  ClientRun stalled = WatchClient(RunArgs({"--frames", "20000"}), no_signal);
  EXPECT_EQ(stalled.status, 3) << stalled.out;
  EXPECT_EQ(LastLine(stalled.out).rfind("corvid run: ended inside the update: the frames ran out during the update, at \"下载补丁包", 0), 0u)
      << stalled.out;
  EXPECT_FALSE(stalled.Has("Bootstrap")) << stalled.out;

  // An error box that nobody answers.
  Write(tree / "version.txt", "\n\n");
  fs::remove_all(persistent_.Path());
  fs::create_directories(persistent_.Path());
  ClientRun boxed = WatchClient(RunArgs({"--frames", "3000"}), no_signal);
  EXPECT_EQ(boxed.status, 3) << boxed.out;
  EXPECT_EQ(LastLine(boxed.out), "corvid run: ended inside the update: the update ended in an error box: 提示: 热更新错误, 请重试")
      << boxed.out;
}

TEST_F(UpdateFlowE2E, AWrongChecksumOnTheFirstBaseAddressIsRetriedAgainstTheNext) {
  const fs::path tree =
      Serve("retry", {"1.0.1", "1.0.2", "1.0.3"}, R"({"download_patch_dirs": [")" + nginx_->Url("current/mirror/patch") + R"("]})");
  fs::create_directories(tree / "mirror");
  fs::copy(tree / "patch", tree / "mirror/patch", fs::copy_options::recursive);
  Write(tree / "patch/android/patch_fw_1.0.2_1.0.3.txt", std::string(32, '0'));

  const std::string first = "current/mirror/patch/android/patch_fw_1.0.1_1.0.2.zip";
  const std::string second = "current/mirror/patch/android/patch_fw_1.0.2_1.0.3.zip";
  const size_t first_before = Gets(first), second_before = Gets(second);
  ClientRun r = Run("Bootstrap 1.0.3", {"--press", "重试"});
  ASSERT_TRUE(r.reached) << r.out;
  EXPECT_TRUE(r.Has("【热更新错误】：下载补丁包失败：errCode:[254]")) << r.out;
  // The retry starts at the network check, against base address 1; the
  // first archive, verified before, is not fetched again.
  auto count = [&](const std::string& text) {
    size_t n = 0;
    for (size_t at = r.out.find(text); at != std::string::npos; at = r.out.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("DoCheckConfig 检查配置"), 1u);
  EXPECT_EQ(count("DoCheckNetwork 检查网络"), 2u);
  EXPECT_EQ(Gets(second), second_before + 1);
  EXPECT_EQ(Gets(first), first_before);
  EXPECT_EQ(ReadText(persistent_.File("version.txt")), "1.0.1\n1.0.2\n1.0.3\n");
}


TEST_F(UpdateFlowE2E, ABadReleaseIsRolledBackAfterOneFailedStartAndWaitsForAFixedOne) {
  ContentVariant("1.0.3-bad", "1.0.3", {{"Base/Lua64/Bootstrap.lua", "function init() error('bad release') end\n"}});
  ContentVariant("1.0.4", "1.0.3", {{"Base/Lua64/Version.lua", "return '1.0.4'\n"}});
  const fs::path bad = Serve("bad", {"1.0.1", "1.0.2", "1.0.3-bad:1.0.3"});

  ClientRun failed = Run("");
  EXPECT_EQ(failed.status, 1) << failed.out;
  EXPECT_TRUE(failed.Has("bad release")) << failed.out;
  EXPECT_EQ(ReadText(persistent_.File("version.txt")), ReadText((bad / "version.txt").string()));

  ClientRun back = Run("Bootstrap 1.0.1");
  ASSERT_TRUE(back.reached) << back.out;
  EXPECT_TRUE(back.Has("更新后启动失败，已回滚到 1.0.1")) << back.out;
  EXPECT_TRUE(back.Has("已回滚的版本不再更新：1.0.3")) << back.out;
  EXPECT_FALSE(back.Has("DoDownloadPatch")) << back.out;
  // Nothing downloaded is left: the package's own 1.0.1 runs, and scripts can read why.
  EXPECT_EQ(ContentOf(persistent_.Path()),
            (std::map<std::string, std::string>{{"update_rollback.json", R"({"from":"1.0.3","to":"1.0.1"})"}}));

  ClientRun again = Run("Bootstrap 1.0.1");
  ASSERT_TRUE(again.reached) << again.out;
  EXPECT_FALSE(again.Has("更新后启动失败")) << again.out;
  EXPECT_FALSE(again.Has("DoDownloadPatch")) << again.out;

  const fs::path fixed = Serve("fixed", {"1.0.1", "1.0.2", "1.0.3-bad:1.0.3", "1.0.4"});
  ClientRun updated = Run("Bootstrap 1.0.4");
  ASSERT_TRUE(updated.reached) << updated.out;
  EXPECT_EQ(ReadText(persistent_.File("version.txt")), ReadText((fixed / "version.txt").string()));
  EXPECT_FALSE(fs::exists(persistent_.File("update_rollback.json")));
  // 1.0.4 started: its staging copy is no longer on trial, only kept for a withdrawal.
  EXPECT_NE(ReadText(persistent_.File("update_staging/state.json")).find("\"passed\": true"), std::string::npos);
}

TEST_F(UpdateFlowE2E, AClientWithAKeyTakesOnlyTreesSignedWithItsSecret) {
  const fs::path w = dir_->Path();
  fs::create_directories(w / "keys");
  auto keygen = RunCorvid("keygen --out " + (w / "keys/release").string());
  ASSERT_EQ(keygen.status, 0) << keygen.err;
  const std::string pub = ReadText((w / "keys/release.pub").string());
  fs::copy(w / "streaming", w / "streaming-signed", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  Write(w / "streaming-signed/client.json", R"({"domain_name": ")" + nginx_->Url("current") +
                                                R"(", "client_label": "corvid", "default_channel_no": "1",
                                                   "update_public_key": ")" + pub.substr(0, pub.find('\n')) + "\"}");
  const std::string package = (w / "game/signed.apk").string();
  auto packaged = RunCorvid("package --streaming " + (w / "streaming-signed").string() + " --out " + package);
  ASSERT_EQ(packaged.status, 0) << packaged.err;
  const std::string sign = "--sign " + (w / "keys/release.key").string();

  Serve("signed", {"1.0.1", "1.0.2", "1.0.3"}, "", sign);
  ClientRun ok = Run("Bootstrap 1.0.3", {"--package", package});
  ASSERT_TRUE(ok.reached) << ok.out;

  // An attacker on the path changes an archive and recomputes its MD5 file.
  const fs::path tampered = Serve("tampered", {"1.0.1", "1.0.2", "1.0.3"}, "", sign);
  const fs::path zip = tampered / "patch/android/patch_fw_1.0.2_1.0.3.zip";
  ASSERT_EQ(std::system(("python3 -c \"import sys, zipfile; zipfile.ZipFile(sys.argv[1], 'a').writestr('evil.txt', 'x')\" " +
                         zip.string()).c_str()), 0);
  ASSERT_EQ(std::system(("md5sum " + zip.string() + " | cut -c1-32 | tr a-f A-F | tr -d '\\n' > " +
                         (tampered / "patch/android/patch_fw_1.0.2_1.0.3.txt").string()).c_str()), 0);
  fs::remove_all(persistent_.Path());
  fs::create_directories(persistent_.Path());
  ClientRun refused = Run("【热更新错误】：签名校验失败：patch_fw_1.0.2_1.0.3.zip", {"--package", package});
  ASSERT_TRUE(refused.reached) << refused.out;
  EXPECT_TRUE(refused.Has("【热更新错误】：签名校验失败：patch_fw_1.0.2_1.0.3.zip")) << refused.out;
  // The step before it may be applied while it downloads; the refused one never is, and the
  // applied step is undone: the folder holds the installed version alone.
  EXPECT_FALSE(refused.Has("DoUnzipPatch zipPath = " + persistent_.File("patch_fw_1.0.2_1.0.3.zip"))) << refused.out;
  EXPECT_FALSE(fs::exists(persistent_.File("update_staging")));
  EXPECT_FALSE(fs::exists(persistent_.File("evil.txt")));
  EXPECT_FALSE(fs::exists(persistent_.File("patch_fw_1.0.2_1.0.3.zip")));
  EXPECT_FALSE(fs::exists(persistent_.File("version.txt")));

  // A hotfix script served with other bytes than its release metadata lists
  // is dropped: the update goes on and the game starts with the script of its release.
  const fs::path fixes = w / "signed-fixes";
  Write(fixes / "Version.lua", "return '1.0.3 with a hotfix'\n");
  const fs::path hot = Serve("signed-hotfix", {"1.0.1", "1.0.2", "1.0.3"}, "", sign + " --hotfix 1.0.3=" + fixes.string());
  Write(hot / "hotfix/1.0.3/Version.lua", "return '1.0.3 with a forged hotfix'\n");
  fs::remove_all(persistent_.Path());
  fs::create_directories(persistent_.Path());
  ClientRun dropped = Run("Bootstrap 1.0.3", {"--package", package});
  ASSERT_TRUE(dropped.reached) << dropped.out;
  EXPECT_TRUE(dropped.Has("签名校验失败：Version.lua")) << dropped.out;
  EXPECT_FALSE(dropped.Has("Bootstrap 1.0.3 with a hotfix")) << dropped.out;
  EXPECT_FALSE(dropped.Has("【热更新错误】")) << dropped.out;

  // Unsigned: refused by this client at the first file, its release metadata;
  // taken by a client without a key.
  Serve("unsigned", {"1.0.1", "1.0.2", "1.0.3"});
  ClientRun unsigned_run = Run("签名校验失败：1_release.json", {"--package", package});
  ASSERT_TRUE(unsigned_run.reached) << unsigned_run.out;
  fs::remove_all(persistent_.Path());
  fs::create_directories(persistent_.Path());
  ClientRun keyless = Run("Bootstrap 1.0.3");
  ASSERT_TRUE(keyless.reached) << keyless.out;
}

// A run that ends while a request is still out (a checksum or a hotfix
// script from a server that is slow to answer) cancels it and exits as any
// other run does.
TEST_F(UpdateFlowE2E, ARunEndingWhileAChecksumOrAHotfixScriptIsStillComingExitsCleanly) {
  FaultServer silent(FaultServer::Mode::GetNeverAnswers, "return 0");
  const std::string hotfix = R"({"hotfix_scripts": {"1.0.1": {"URL": {"Manager/Slow.lua": ")" + silent.BaseUrl() +
                             R"(/Slow.lua"}, "MD5": {"Manager/Slow.lua": "00000000000000000000000000000000"}}}})";
  const std::string md5 = "slow-checksums/current/patch/android/patch_fw_1.0.1_1.0.2.txt";
  const std::string asked = "【免补丁】下载Lua：luaName:[Manager/Slow.lua]", answered = "【免补丁】下载Lua完成";
  const struct Case {
    const char* tree;
    std::vector<std::string> releases;
    std::string startup, served_at;
    std::string until;                // SIGTERM on this line; "" ends with the frames
    std::vector<std::string> frames;  // --frames N
  } cases[] = {
      // The archive is in; its checksum is on the way.
      {"exit-slow-md5", {"1.0.1", "1.0.2"}, "", "slow-checksums/current", "Finish http download", {}},
      {"exit-slow-hotfix", {"1.0.1"}, hotfix, "current", asked, {}},
      // Nothing to patch: in --fast the hotfix request starts at frame 215
      // every time, and the frames wait for it, up to a second each.
      {"exit-slow-hotfix", {"1.0.1"}, hotfix, "current", "", {"--frames", "217"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tree) + (c.until.empty() ? " ending with its frames" : " ending with SIGTERM"));
    fs::remove_all(persistent_.Path());
    fs::create_directories(persistent_.Path());
    Serve(c.tree, c.releases, c.startup, "", c.served_at);
    const size_t md5_before = nginx_->Requests(md5).size();
    const ClientRun r = RunClient(RunArgs(c.frames), c.until);
    // Ended by itself, not by an abort: 0 or the convention for SIGTERM, and
    // 3 when the frames ran out inside the update.
    if (c.until.empty()) {
      EXPECT_EQ(r.status, 3) << r.out;
    } else {
      EXPECT_TRUE(r.status == 0 || r.status == 128 + SIGTERM) << r.status << "\n" << r.out;
    }
    // And the request was out when it ended.
    if (c.served_at != "current") {
      EXPECT_TRUE(r.reached) << r.out;
      EXPECT_EQ(nginx_->Requests(md5).size(), md5_before + 1) << r.out;
      EXPECT_FALSE(r.Has("下载补丁包完成 [0]")) << r.out;
    } else {
      EXPECT_TRUE(r.Has(asked)) << r.out;
      EXPECT_FALSE(r.Has(answered)) << r.out;
    }
  }
}

// A kill at random moments of a two-patch update of real archives: while
// downloading, while extracting either archive, between the version record
// and the hotfix, while loading. After each kill the client starts again;
// every round ends with a run left alone, after which the persistent folder
// is exactly what an update never killed leaves, the newest release's files.
// With deltas on, the same: the first step's new files come whole in its
// delta archive, the second step's as deltas against the first's.
class UpdateFlowKillE2E : public UpdateFlowE2E, public ::testing::WithParamInterface<bool> {};

TEST_P(UpdateFlowKillE2E, ThirtyKillsAcrossATwoPatchUpdateNeverLeaveAMix) {
  const bool deltas = GetParam();
  const std::string trees = deltas ? "dkill" : "kill";
  // Enough files that extracting an archive takes a while, each changed by both patches.
  std::map<std::string, std::string> files2, files3;
  for (int i = 0; i < 120; ++i) {
    const std::string name = "Bundle/Kill/f" + std::to_string(i) + ".ab";
    // Some kilobytes to write each, a few hundred bytes to download; 1.0.3
    // changes a little of each, so that a delta pays.
    std::string two;
    for (int k = 0; k < 12; ++k) two += Noise(1000, 1000 + i);
    files2[name] = two;
    files3[name] = two.replace(static_cast<size_t>(i) * 80, 200, Noise(200, 5000 + i));
  }
  Variant("k1.0.2", "1.0.2", files2);
  Variant("k1.0.3", "1.0.3", files3);
  const std::vector<std::string> releases = {"1.0.1", "k1.0.2:1.0.2", "k1.0.3:1.0.3"};
  const std::string large = R"("wifi_auto_download_size": "104857600")";
  // The same releases (the same archives, byte for byte) once more, with a
  // hotfix script whose server never answers: a client of this tree stays
  // between its version record and the end of its hotfix until it is killed.
  FaultServer silent(FaultServer::Mode::GetNeverAnswers, "return 0");
  const std::string publish = deltas ? "--delta" : "";
  Serve(trees + "-slow-hotfix", releases,
        "{" + large + R"(, "hotfix_scripts": {"1.0.3": {"URL": {"Manager/Slow.lua": ")" + silent.BaseUrl() +
            R"(/Slow.lua"}, "MD5": {"Manager/Slow.lua": "00000000000000000000000000000000"}}}})",
        publish);
  const fs::path tree = Serve(trees, releases, "{" + large + "}", publish);
  const auto serve = [&](const std::string& name) {
    const fs::path current = fs::path(nginx_->Root()) / "current";
    fs::remove(current);
    fs::create_directory_symlink(fs::path("trees") / name, current);
  };
  const std::string archive = deltas ? ".delta.zip" : ".zip";
  const std::string unzip0 = "DoUnzipPatch zipPath = " + persistent_.Path() + "/patch_fw_1.0.1_1.0.2" + archive;
  const std::string unzip1 = "DoUnzipPatch zipPath = " + persistent_.Path() + "/patch_fw_1.0.2_1.0.3" + archive;
  const std::string done0 = "解压补丁包完成 [0]", done1 = "解压补丁包完成 [1]";
  const std::string recorded = "更新完成，是否需要重启", hotfixed = "【免补丁】更新结束", finished = "Bootstrap 1.0.3";

  // A run left alone: what the folder must hold.
  ClientRun reference = RunClient(RunArgs(), finished);
  ASSERT_TRUE(reference.reached) << reference.out;
  if (deltas) {
    EXPECT_FALSE(reference.Has("DoDownloadPatch() patchPath = ")) << "deltas carry both steps\n" << reference.out;
    EXPECT_TRUE(reference.Has("解压补丁包完成 [1]：" + persistent_.Path() + "/patch_fw_1.0.2_1.0.3.delta.zip"))
        << reference.out;
    const fs::path step = tree / "patch/android/patch_fw_1.0.2_1.0.3";
    EXPECT_LT(fs::file_size(step.string() + ".delta.zip") * 2, fs::file_size(step.string() + ".zip")) << "carried as deltas";
  }
  const auto expected = ContentOf(persistent_.Path());
  ASSERT_EQ(expected.at("version.txt"), ReadText((tree / "version.txt").string()));
  for (const auto& [path, content] : expected) {
    if (path != "version.txt") {
      EXPECT_EQ(content, ReadText(dir_->File("rel/k1.0.3/" + path))) << path;
    }
  }
  // How many of an archive's files hold what it brings, told by a few bytes
  // where the two releases differ: read quickly enough to be polled while
  // the client writes. A delta archive first writes each result beside its
  // file (NAME.~delta) and renames them all at the end: those count too.
  std::map<std::string, size_t> differs_at;
  for (const auto& [name, two] : files2) {
    const std::string& three = files3.at(name);
    const size_t at = std::mismatch(two.begin(), two.end(), three.begin()).first - two.begin();
    differs_at[name] = std::min(at, two.size() - 64);
  }
  const auto written = [&](const std::map<std::string, std::string>& files) {
    size_t n = 0;
    for (const auto& [name, content] : files) {
      const size_t at = differs_at.at(name);
      char bytes[64];
      std::ifstream in(persistent_.File(name), std::ios::binary);
      n += (in.seekg(static_cast<std::streamoff>(at)) && in.read(bytes, sizeof bytes) &&
            std::string_view(bytes, sizeof bytes) == std::string_view(content).substr(at, sizeof bytes)) ||
           fs::exists(persistent_.File(name + ".~delta"));
    }
    return n;
  };
  // An extraction's kill waits for a number of its files, drawn at random,
  // to be written: it lands inside the extraction however fast this machine
  // is. The other kills land at a random moment after their line.
  const struct Phase {
    const char* name;
    std::string marker;
    int64_t spread_us;                                  // up to this long after the marker
    const std::map<std::string, std::string>* files;  // or once this many of them are written
  } phases[] = {
      {"download", "DoDownloadPatch 开始下载Patch包", 3000, nullptr},
      {"extract 0", unzip0, 0, &files2},
      {"extract 1", unzip1, 0, &files3},
      {"record", "【免补丁】下载Lua：luaName:[Manager/Slow.lua]", 0, nullptr},
      {"loading", "Lua Arch Dir", 3000, nullptr},
  };

  // Some of an archive's files written and some not: what a restart must undo.
  const auto mixed = [&] {
    size_t present = 0, newest = 0;
    for (const auto& [name, content] : files3) {
      const std::string text = ReadText(persistent_.File(name));
      present += !text.empty();
      newest += text == content;
    }
    return (present > 0 && present < files3.size()) || (newest > 0 && newest < files3.size());
  };

  std::mt19937 rng(15);
  int kills = 0, during0 = 0, during1 = 0, between = 0, mixes = 0;
  for (int round = 0; kills < 30 && round < 20; ++round) {
    fs::remove_all(persistent_.Path());
    fs::create_directories(persistent_.Path());
    // Each phase once a round, in the order the update reaches them (each
    // restart goes on from where the last one died): never two kills while
    // loading in a row, which is a failed start and rightly rolled back.
    bool started = false;  // a kill that may have come once the game was starting
    for (const Phase& phase : phases) {
      if (kills == 30 || started) break;
      const int64_t delay = phase.spread_us ? std::uniform_int_distribution<int64_t>(0, phase.spread_us)(rng) : 0;
      const size_t target = std::uniform_int_distribution<size_t>(1, 100)(rng);
      serve(std::string(phase.name) == "record" ? trees + "-slow-hotfix" : trees);
      // The moment is only picked; what happened is read from the log afterwards.
      bool extracting = false;
      const ClientRun r = WatchClient(
          RunArgs(),
          [&](const std::string& line) {
            if (line.find(finished) != std::string::npos) return SIGTERM;
            if (line.find(phase.marker) == std::string::npos) return 0;
            if (phase.files) {
              extracting = true;
              return 0;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(delay));
            return SIGKILL;
          },
          60, [&] { return extracting && written(*phase.files) >= target ? SIGKILL : 0; });
      if (!r.reached || r.Has(finished)) break;  // the update was over: nothing left to kill in this round
      ++kills;
      if (r.Has(unzip0) && !r.Has(done0)) ++during0;
      if (r.Has(unzip1) && !r.Has(done1)) ++during1;
      if (r.Has(recorded) && !r.Has(hotfixed)) ++between;
      started = r.Has(hotfixed);
      mixes += mixed();
    }
    serve(trees);
    ClientRun last = Run(finished);
    ASSERT_TRUE(last.reached) << "round " << round << "\n" << last.out;
    ASSERT_EQ(ContentOf(persistent_.Path()), expected) << "round " << round << "\n" << last.out;
  }
  EXPECT_EQ(kills, 30);
  EXPECT_GE(during0, 1);
  EXPECT_GE(during1, 1);
  EXPECT_GE(between, 1);
  // A delta archive's results are all built beside their files before the
  // first rename, so a kill rarely finds the folder half-renamed; extraction
  // writes file by file.
  if (!deltas) {
    EXPECT_GE(mixes, 1);
  }
}
INSTANTIATE_TEST_SUITE_P(Patches, UpdateFlowKillE2E, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Deltas" : "FullPatches"; });
}  // namespace
}  // namespace corvid::test

namespace corvid::test {
namespace {

// Every file of `release`, read from the persistent folder where the update
// wrote it and from the package's files otherwise, must be the release's.
std::vector<std::string> Differences(const fs::path& release, const fs::path& persistent, const fs::path& package) {
  std::vector<std::string> wrong;
  for (const auto& e : fs::recursive_directory_iterator(release)) {
    if (!e.is_regular_file()) continue;
    const fs::path rel = fs::relative(e.path(), release);
    const fs::path updated = persistent / rel;
    const std::string seen = ReadText((fs::exists(updated) ? updated : package / rel).string());
    if (seen != ReadText(e.path().string())) wrong.push_back(rel.string());
  }
  return wrong;
}

class DeltaUpdateE2E : public UpdateFlowE2E {
 protected:
  // Three releases whose UI bundle holds a large asset that changes a little
  // each time (deltas pay), and a client packaged at the first.
  static void SetUpTestSuite() {
    UpdateFlowE2E::SetUpTestSuite();
    const fs::path w = dir_->Path();
    std::string big = Noise(300000, 11);
    for (const char* v : {"d1", "d2", "d3"}) {
      big.replace(static_cast<size_t>(v[1] - '0') * 50000, 64, Noise(64, static_cast<uint32_t>(v[1])));
      ContentVariant(v, "1.0.1", {{"UI/Big.txt", big}, {"Base/Lua64/Version.lua", std::string("return '") + v + "'\n"}});
    }
    for (const bool deltas : {true, false}) {
      const fs::path streaming = w / (deltas ? "streaming-d" : "streaming-d-plain");
      fs::remove_all(streaming);
      fs::copy(w / "rel/d1", streaming, fs::copy_options::recursive);
      Write(streaming / "version.txt", "1.0.1");
      Write(streaming / "modules_conf.json", R"({"content": []})");
      Write(streaming / "client.json", R"({"domain_name": ")" + nginx_->Url("current") +
                                           R"(", "client_label": "corvid", "default_channel_no": "1")" +
                                           (deltas ? "" : R"(, "update_deltas": false)") + "}");
      auto packaged = RunCorvid("package --streaming " + streaming.string() + " --out " +
                                (w / (deltas ? "game/delta.apk" : "game/plain.apk")).string());
      ASSERT_EQ(packaged.status, 0) << packaged.err;
    }
    Serve("deltas", {"d1:1.0.1", "d2:1.0.2", "d3:1.0.3"}, "", "--delta");
  }
  std::string Package(bool deltas) {
    return (fs::path(dir_->Path()) / (deltas ? "game/delta.apk" : "game/plain.apk")).string();
  }
  size_t Fetched(const std::string& file) { return Gets("current/patch/android/" + file); }
};

TEST_F(DeltaUpdateE2E, DeltasCarryTheChainAndTheFolderEndsAsTheNewestRelease) {
  const fs::path w = dir_->Path();
  const size_t d1 = Fetched("patch_fw_1.0.1_1.0.2.delta.zip"), d2 = Fetched("patch_fw_1.0.2_1.0.3.delta.zip");
  const size_t f1 = Fetched("patch_fw_1.0.1_1.0.2.zip"), f2 = Fetched("patch_fw_1.0.2_1.0.3.zip");
  ClientRun run = Run("Bootstrap d3", {"--package", Package(true)});
  ASSERT_TRUE(run.reached) << run.out;
  EXPECT_EQ(Fetched("patch_fw_1.0.1_1.0.2.delta.zip"), d1 + 1);
  EXPECT_EQ(Fetched("patch_fw_1.0.2_1.0.3.delta.zip"), d2 + 1);
  EXPECT_EQ(Fetched("patch_fw_1.0.1_1.0.2.zip"), f1) << "no full patch";
  EXPECT_EQ(Fetched("patch_fw_1.0.2_1.0.3.zip"), f2) << "no full patch";
  EXPECT_EQ(Differences(w / "rel/d3", persistent_.Path(), w / "streaming-d"), std::vector<std::string>{});
  EXPECT_EQ(PatchArchivesLeft(), std::vector<std::string>{});
  const fs::path tree = fs::path(nginx_->Root()) / "trees/deltas/patch/android";
  for (const char* step : {"patch_fw_1.0.1_1.0.2", "patch_fw_1.0.2_1.0.3"})
    EXPECT_LT(fs::file_size(tree / (std::string(step) + ".delta.zip")) * 4, fs::file_size(tree / (std::string(step) + ".zip")))
        << step << ": the bytes a player downloads";
  // The size the client weighs (and would ask about) is that of the delta archives.
  uint64_t delta_bytes = 0;
  for (const char* step : {"patch_fw_1.0.1_1.0.2", "patch_fw_1.0.2_1.0.3"})
    delta_bytes += fs::file_size(tree / (std::string(step) + ".delta.zip"));
  const size_t at = run.out.find("需要下载大小：");
  ASSERT_NE(at, std::string::npos) << run.out;
  const double mib = std::stod(run.out.substr(at + std::string("需要下载大小：").size()));
  EXPECT_NEAR(mib, static_cast<double>(delta_bytes) / (1024 * 1024), 0.01) << run.out.substr(at, 80);
}

TEST_F(DeltaUpdateE2E, ABaseChangedOnTheDeviceTakesThatStepsFullPatch) {
  const fs::path w = dir_->Path();
  // The device's copy of the UI bundle was changed by hand: the first step's
  // delta does not fit it, the second's fits what the first step's full patch made.
  fs::path bundle;
  for (const auto& e : fs::recursive_directory_iterator(w / "streaming-d"))
    if (e.path().filename().string().find("ui_main") != std::string::npos) bundle = fs::relative(e.path(), w / "streaming-d");
  ASSERT_FALSE(bundle.empty());
  std::string spoiled = ReadText((w / "streaming-d" / bundle).string());
  spoiled[spoiled.size() / 2] ^= 1;
  Write(persistent_.Path() / bundle, spoiled);

  const size_t f1 = Fetched("patch_fw_1.0.1_1.0.2.zip");
  ClientRun run = Run("Bootstrap d3", {"--package", Package(true)});
  ASSERT_TRUE(run.reached) << run.out;
  EXPECT_TRUE(run.Has("not applied")) << run.out;
  EXPECT_EQ(Fetched("patch_fw_1.0.1_1.0.2.zip"), f1 + 1) << "that step's full patch";
  EXPECT_EQ(Differences(w / "rel/d3", persistent_.Path(), w / "streaming-d"), std::vector<std::string>{});
}

TEST_F(DeltaUpdateE2E, AClientWithoutDeltasUpdatesFromTheSameTree) {
  const fs::path w = dir_->Path();
  const size_t d1 = Fetched("patch_fw_1.0.1_1.0.2.delta.zip"), f1 = Fetched("patch_fw_1.0.1_1.0.2.zip");
  ClientRun run = Run("Bootstrap d3", {"--package", Package(false)});
  ASSERT_TRUE(run.reached) << run.out;
  EXPECT_EQ(Fetched("patch_fw_1.0.1_1.0.2.delta.zip"), d1);
  EXPECT_EQ(Fetched("patch_fw_1.0.1_1.0.2.zip"), f1 + 1);
  EXPECT_EQ(Differences(w / "rel/d3", persistent_.Path(), w / "streaming-d-plain"), std::vector<std::string>{});
}

}  // namespace
}  // namespace corvid::test
