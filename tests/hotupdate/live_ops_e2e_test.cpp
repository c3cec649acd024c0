// Live operations against the real `corvid run`: a withdrawn release sends its
// clients back or forward and new clients past it, and the update reports of
// real clients (one that updates, one whose update fails, one that rolls
// back) reach `corvid serve --reports`, `corvid releases` and the dashboard.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/data/json_document.h"
#include "support/chromium.h"
#include "support/corvid_child.h"
#include "update_e2e_fixture.h"

namespace corvid::test {
namespace {

class LiveOpsE2E : public UpdateFlowE2E {
 protected:
  static void SetUpTestSuite() {
    UpdateFlowE2E::SetUpTestSuite();
    ContentVariant("1.0.4", "1.0.3", {{"Base/Lua64/Version.lua", "return '1.0.4'\n"}});
    ContentVariant("1.0.3-bad", "1.0.3", {{"Base/Lua64/Bootstrap.lua", "function init() error('bad release') end\n"}});
  }
  static std::string Publish(const std::string& args) {
    auto r = RunCorvid("publish " + args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return r.out;
  }
  // Another device: a new persistent folder and preference store (its own report bucket).
  void Fresh() {
    fs::remove_all(persistent_.Path());
    fs::create_directories(persistent_.Path());
    for (const char* end : {"", "-wal", "-shm"}) fs::remove(persistent_.Path() + ".preferences.sqlite" + end);
  }
  std::string Version() { return ReadText(persistent_.File("version.txt")); }
};

TEST_F(LiveOpsE2E, AWithdrawnReleaseSendsItsClientsBackOrForwardAndNewClientsPastIt) {
  const fs::path live = Serve("live", {"1.0.1", "1.0.2", "1.0.3"});
  ASSERT_TRUE(Run("Bootstrap 1.0.3").reached);

  // Withdrawn while its staging copy is kept: back to the version before the
  // chain, and on to the newest release that is not withdrawn.
  Publish("--out " + live.string() + " --withdraw 1.0.3");
  ClientRun back = Run("Bootstrap 1.0.2");
  ASSERT_TRUE(back.reached) << back.out;
  EXPECT_TRUE(back.Has("版本 1.0.3 已撤回，回到 1.0.1")) << back.out;
  EXPECT_EQ(Version(), "1.0.1\n1.0.2\n");

  // A new client passes through a withdrawn release in the middle of the list.
  Publish("--out " + live.string() + " --restore 1.0.3 --withdraw 1.0.2");
  Fresh();
  ClientRun through = Run("Bootstrap 1.0.3");
  ASSERT_TRUE(through.reached) << through.out;
  EXPECT_FALSE(through.Has("已撤回")) << through.out;

  // On a withdrawn release whose copy is gone and with nothing newer: it stays and says why.
  fs::remove_all(persistent_.File("update_staging"));
  Publish("--out " + live.string() + " --restore 1.0.2 --withdraw 1.0.3");
  ClientRun stays = Run("Bootstrap 1.0.3");
  ASSERT_TRUE(stays.reached) << stays.out;
  EXPECT_TRUE(stays.Has("版本 1.0.3 已撤回，但没有可以更新到的版本，继续使用它")) << stays.out;

  // Once a newer release is out, it moves forward past the withdrawn one.
  const fs::path next = Serve("live-next", {"1.0.1", "1.0.2", "1.0.3", "1.0.4"});
  Publish("--out " + next.string() + " --withdraw 1.0.3");
  ClientRun forward = Run("Bootstrap 1.0.4");
  ASSERT_TRUE(forward.reached) << forward.out;
  EXPECT_TRUE(forward.Has("版本 1.0.3 已撤回，更新到 1.0.4")) << forward.out;
  // Withdrawing every version, or one the list does not have, is refused.
  EXPECT_EQ(RunCorvid("publish --out " + next.string() + " --withdraw 9.9.9").status, 1);
  EXPECT_EQ(RunCorvid("publish --out " + next.string() + " --rollout 120").status, 2);
}

TEST_F(LiveOpsE2E, AShareOfZeroHoldsTheNewestBackUntilItIsRaised) {
  const fs::path tree = Serve("rollout", {"1.0.1", "1.0.2", "1.0.3"});
  Publish("--out " + tree.string() + " --rollout 0");
  ClientRun held = Run("Bootstrap 1.0.2");
  ASSERT_TRUE(held.reached) << held.out;
  Publish("--out " + tree.string() + " --rollout 100");
  ClientRun raised = Run("Bootstrap 1.0.3");
  ASSERT_TRUE(raised.reached) << raised.out;
}

TEST_F(LiveOpsE2E, ReportsOfRealClientsReachTheFiguresAndTheDashboard) {
  const fs::path w = dir_->Path();
  fs::create_directories(w / "reports-root");
  const std::string db = (w / "reports.sqlite").string();
  test_support::CorvidChild server({"serve", (w / "reports-root").string(), "--port", "0", "--quiet", "--reports", db});
  ASSERT_TRUE(server.WaitFor("serving ")) << server.out();
  const std::string out = server.out();
  const size_t at = out.find(" on http://");
  ASSERT_NE(at, std::string::npos) << out;
  const std::string url = out.substr(at + 4, out.find('\n', at) - at - 4);

  // A package that reports to the server.
  fs::remove_all(w / "streaming-reports");
  fs::copy(w / "streaming", w / "streaming-reports", fs::copy_options::recursive);
  Write(w / "streaming-reports/client.json", R"({"domain_name": ")" + nginx_->Url("current") +
                                                 R"(", "client_label": "corvid", "default_channel_no": "1",
                                                    "update_report_url": ")" + url + "/_reports\"}");
  const std::string package = (w / "game/reports.apk").string();
  ASSERT_EQ(RunCorvid("package --streaming " + (w / "streaming-reports").string() + " --out " + package).status, 0);
  const std::vector<std::string> with = {"--package", package};

  // One client updates; its next start sends what is still unsent.
  Serve("rep-ok", {"1.0.1", "1.0.2", "1.0.3"});
  Fresh();
  ASSERT_TRUE(Run("Bootstrap 1.0.3", with).reached);
  ASSERT_TRUE(Run("Bootstrap 1.0.3", with).reached);
  // One whose update fails: an archive that does not match its checksum.
  const fs::path broken = Serve("rep-broken", {"1.0.1", "1.0.2", "1.0.3"});
  Write(broken / "patch/android/patch_fw_1.0.2_1.0.3.zip", "not the archive");
  Fresh();
  ASSERT_TRUE(Run("【热更新错误】", with).reached);
  ASSERT_TRUE(Run("【热更新错误】", with).reached);
  // One that rolls back a release whose start fails.
  Serve("rep-bad", {"1.0.1", "1.0.2", "1.0.3-bad:1.0.3"});
  Fresh();
  EXPECT_EQ(Run("", with).status, 1);
  ASSERT_TRUE(Run("Bootstrap 1.0.1", with).reached);
  ASSERT_TRUE(Run("Bootstrap 1.0.1", with).reached);

  // The counts, as scripts read them; reports arrive in the background.
  int64_t reached = 0, failed = 0, rolled_back = 0;
  std::string json;
  for (int i = 0; i < 100 && !(reached == 2 && failed >= 1 && rolled_back == 1); ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto r = RunCorvid("releases --reports " + db + " --json");
    ASSERT_EQ(r.status, 0) << r.err;
    json = r.out;
    const auto doc = JsonDocument::Parse(json);
    for (size_t k = 0; k < doc.Root()["releases"].Size(); ++k) {
      const JsonView v = doc.Root()["releases"][k];
      if (v["version"].GetString() != "1.0.3") continue;
      reached = v["reached"].GetInt64();
      rolled_back = v["rolled_back"].GetInt64();
      failed = 0;
      for (size_t f = 0; f < v["failed"].Size(); ++f)
        if (v["failed"][f]["code"].GetString() == "254" && v["failed"][f]["step"].GetString() == "download")
          failed += v["failed"][f]["count"].GetInt64();
    }
  }
  EXPECT_EQ(reached, 2) << "the client that updated and the one that rolled back\n" << json;
  EXPECT_GE(failed, 1) << json;
  // Two runs failed; a post sent again at the next start (its run ended
  // before the answer came) counts once.
  EXPECT_LE(failed, 2) << json;
  EXPECT_EQ(rolled_back, 1) << json;

  // The dashboard in a real browser, with no network: the versions and counts, and a picture kept.
  ASSERT_TRUE(test_support::ChromiumInstalled());
  const auto dom = test_support::RunChromium("--dump-dom", url + "/_releases");
  EXPECT_NE(dom.out.find("<h1>Releases</h1>"), std::string::npos) << dom.out;
  EXPECT_NE(dom.out.find("data-version=\"1.0.3\""), std::string::npos) << dom.out;
  EXPECT_NE(dom.out.find("<td class=\"reached\">2</td>"), std::string::npos) << dom.out;
  EXPECT_NE(dom.out.find("class=\"adoption\""), std::string::npos) << dom.out;
  const std::string picture = std::string(CORVID_BINARY_DIR) + "/test-output/releases-dashboard.png";
  fs::create_directories(fs::path(picture).parent_path());
  fs::remove(picture);
  test_support::RunChromium("--screenshot=" + picture + " --window-size=1000,700", url + "/_releases");
  ASSERT_TRUE(fs::exists(picture));
  EXPECT_EQ(ReadText(picture).substr(1, 3), "PNG");
}

}  // namespace
}  // namespace corvid::test
