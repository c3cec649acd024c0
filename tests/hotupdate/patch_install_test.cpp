// Patch chains through HotUpdateProxy.DoDownloadPatch / DoUnzipPatch against
// nginx and the fault server, with real archives.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "boot/md5.h"
#include "hotupdate/hot_update_config.h"
#include "hotupdate/hot_update_proxy.h"
#include "hotupdate/hot_update_util.h"
#include "platform/io/zip_archive.h"
#include "support/temp_dir.h"
#include "support/http_fixtures.h"
#include "patch_test_support.h"
#include "platform/app/application.h"
#include "platform/core/engine_loop.h"
#include "platform/core/log.h"
#include "platform/core/process_state.h"
#include "platform/core/scene_object.h"

namespace corvid {
namespace {

namespace fs = std::filesystem;
using HotUpdate::HotUpdateConfig;
using HotUpdate::HotUpdateProxy;
using HotUpdate::HotUpdateUtil;
using Mode = test::FaultServer::Mode;

// Runs a chain of two patches through the proxy's download and extraction stages and checks the
// result text, the log and what is left on disk. Each stage is a routine that the fixture starts
// on the proxy and steps to its end, while a callback stores the outcome in stage_. Download
// fetches and verifies the archives into the persistent folder, and Unzip extracts what lies
// there, so extraction tests can place archives by hand and skip the download. The order of the
// list matters: a failure stops at its patch and keeps the earlier one, and a later patch
// overwrites files of an earlier one.
const std::string kP1 = "patch_fw_1.0.1_1.0.2";
const std::string kP2 = "patch_fw_1.0.2_1.0.3";

class PatchInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    Application::SetPersistentDataPath(dir_.File("persistent"));
    fs::create_directories(Persistent());
    proxy_ = SceneObject::Create("HotUpdate")->AddComponent<HotUpdateProxy>();
    // Set directly, so no version list has to be read. The names carry no extension; ".zip" and
    // ".txt" are added for the archive and its checksum.
    proxy_->_downloadPatchList = {kP1, kP2};
  }
  void TearDown() override { ResetProcessState(); }

  std::string Persistent() const { return dir_.File("persistent"); }
  // Patches are requested below this base in an "android" folder, for example
  // cdn/android/patch_fw_1.0.1_1.0.2.zip.
  void UseBase(const std::string& base) { HotUpdateConfig::Instance().DownloadPatchUrlList = {base}; }

  struct Stage {
    bool done = false;
    bool ok = false;
    std::string text;
  };
  // The routine itself returns nothing to the test: its callback fills stage_ while the engine is
  // stepped, and the copy is returned after that.
  Stage Run(Routine routine) {
    RoutineHandle h = proxy_->StartRoutine(std::move(routine));
    test::StepUntil(engine_, [&] { return h.Done(); });
    // Checked again because StepUntil can come back without its condition having been met.
    EXPECT_TRUE(h.Done());
    return stage_;
  }
  Stage Download() {
    return Run(proxy_->DoDownloadPatch([this](bool ok, const std::string& text) { stage_ = {true, ok, text}; }));
  }
  Stage Unzip() {
    return Run(proxy_->DoUnzipPatch([this](bool ok, const std::string& text) { stage_ = {true, ok, text}; }));
  }

  EngineLoop engine_;
  test::TempDir dir_;
  HotUpdateProxy* proxy_ = nullptr;
  Stage stage_;
};

class PatchInstallNginx : public PatchInstallTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(nginx_.Running()) << nginx_.ErrorLog();
    PatchInstallTest::SetUp();
    // Comes after the base SetUp, whose reset of the process state would otherwise follow it.
    UseBase(nginx_.Url("cdn"));
  }
  // Publishes patch `name` with its checksum file (`md5` overrides the text).
  void Publish(const std::string& name, const std::vector<std::pair<std::string, std::string>>& entries,
               std::optional<std::string> md5 = std::nullopt) {
    const std::string zip = nginx_.Root() + "/cdn/android/" + name + ".zip";
    fs::create_directories(fs::path(zip).parent_path());
    test::MakeZip(zip, entries);
    // The digest is taken from the finished file, so the archive has to be written first. The text
    // has no line end, since the comparison is exact.
    test::WriteFile(nginx_.Root() + "/cdn/android/" + name + ".txt", md5 ? *md5 : test::UpperMd5File(zip));
  }
  test::NginxServer nginx_;
};

TEST_F(PatchInstallNginx, TwoPatchChainDownloadsVerifiesAndExtractsInOrder) {
  // Both patches carry a.lua.bytes with different contents, which makes the order of extraction
  // visible. "Bundle/" is a bare folder entry, and the second patch then puts a file into that
  // folder.
  Publish(kP1, {{"Lua64/Game/a.lua.bytes", "a1"}, {"assets_manifest.json", "{}"}, {"Bundle/", ""}});
  Publish(kP2, {{"Lua64/Game/a.lua.bytes", "a2"}, {"Bundle/b.ab", "b"}});
  LogCapture log;
  const Stage down = Download();
  EXPECT_TRUE(down.ok);
  // A download reports its code even on success, while extraction reports an empty text.
  EXPECT_EQ(down.text, "errCode:[0]");
  // The position in the log counts from zero, so the two patches appear as 0/2 and 1/2.
  EXPECT_TRUE(log.Contains("【提示】下载补丁包 [0/2]:" + kP1 + ".zip"));
  EXPECT_TRUE(log.Contains("【提示】下载补丁包 [1/2]:" + kP2 + ".zip"));
  EXPECT_TRUE(log.Contains("【热更新】: DoDownloadPatch 开始下载Patch包"));
  EXPECT_EQ(nginx_.Requests("cdn/android/" + kP1 + ".txt").size(), 1u);
  EXPECT_TRUE(fs::exists(Persistent() + "/" + kP1 + ".zip"));
  EXPECT_TRUE(fs::exists(Persistent() + "/" + kP2 + ".zip"));

  const Stage unzip = Unzip();
  EXPECT_TRUE(unzip.ok);
  EXPECT_EQ(unzip.text, "");
  EXPECT_TRUE(log.Contains("【提示】解压补丁包:[0/2]:" + kP1 + ".zip"));
  EXPECT_TRUE(fs::is_directory(Persistent() + "/Lua64/Game"));
  EXPECT_EQ(test::ReadText(Persistent() + "/Lua64/Game/a.lua.bytes"), "a2");  // the later patch wins
  EXPECT_EQ(test::ReadText(Persistent() + "/Bundle/b.ab"), "b");
  EXPECT_EQ(test::ReadText(Persistent() + "/assets_manifest.json"), "{}");
  // The archives stay until the flow's success step removes them.
  EXPECT_TRUE(fs::exists(Persistent() + "/" + kP2 + ".zip"));
}

TEST_F(PatchInstallNginx, ACompleteArchiveOnDiskIsVerifiedWithoutATransfer) {
  Publish(kP1, {{"x.txt", "x"}});
  proxy_->_downloadPatchList = {kP1};
  fs::copy_file(nginx_.Root() + "/cdn/android/" + kP1 + ".zip", Persistent() + "/" + kP1 + ".zip");
  EXPECT_TRUE(Download().ok);
  // The one HEAD request shows the size on the server, which the local copy already has, so no GET
  // follows. The checksum is still needed for the result to be ok.
  EXPECT_EQ(nginx_.Requests("cdn/android/" + kP1 + ".zip"),
            (std::vector<std::string>{"HEAD /cdn/android/" + kP1 + ".zip 200 -"}));
}

// A checksum that is not exactly the upper-case digest, or none at all, fails
// the patch and deletes its archive and folder; the earlier patch stays.
TEST_F(PatchInstallNginx, AChecksumThatDoesNotMatchExactlyDeletesTheArchiveAndFolder) {
  struct Case {
    const char* what;
    // Gets the correct digest and returns the text to publish in its place.
    std::function<std::string(const std::string& digest)> text;  // none: no checksum file
    int code;
  };
  // A text that was fetched but differs gives 254, even if just by a line end or by case; a
  // checksum that cannot be fetched gives 255.
  const std::vector<Case> cases = {
      {"line end", [](const std::string& d) { return d + "\n"; }, 254},
      {"lower case", [](const std::string& d) { return test::Lower(d); }, 254},
      {"other digest", [](const std::string&) { return std::string(32, 'A'); }, 254},
      {"missing", nullptr, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The first archive of the previous case would otherwise count as already downloaded.
    fs::remove_all(Persistent());
    fs::create_directories(Persistent() + "/" + kP2);  // a patch folder to be removed
    // Publishing again also restores the checksum that the previous case changed or removed.
    Publish(kP1, {{"x.txt", "1"}});
    Publish(kP2, {{"y.txt", "2"}});
    const std::string md5 = nginx_.Root() + "/cdn/android/" + kP2 + ".txt";
    if (c.text) test::WriteFile(md5, c.text(test::ReadText(md5)));
    else fs::remove(md5);
    LogCapture log;
    const Stage down = Download();
    EXPECT_FALSE(down.ok);
    EXPECT_EQ(down.text, "errCode:[" + std::to_string(c.code) + "]");
    EXPECT_TRUE(proxy_->_isCanRetry);
    EXPECT_TRUE(fs::exists(Persistent() + "/" + kP1 + ".zip"));
    EXPECT_FALSE(fs::exists(Persistent() + "/" + kP2 + ".zip"));
    EXPECT_FALSE(fs::exists(Persistent() + "/" + kP2));
    // A mismatch must log exactly one warning; for the missing checksum the number is left open.
    if (c.code == 254) {
      EXPECT_EQ(log.Texts(LogLevel::Warning).size(), 1u);
    }
    // Cleared so that the next case has to set it itself.
    proxy_->_isCanRetry = false;
  }
}

TEST_F(PatchInstallTest, ANetworkErrorKeepsThePartialArchiveAndTheEarlierOne) {
  const std::string p1 = test::MakeZipBytes({{"x.txt", "1"}});
  const std::string p2 = test::MakeZipBytes({{"y.txt", std::string(200000, 'y')}});
  // Half-way closing applies to the server's default body, the second archive. The first archive
  // and its checksum have routes of their own and arrive whole, so the chain breaks at the second
  // patch.
  test::FaultServer server(Mode::CloseHalfway, p2);
  server.Route("/android/" + kP1 + ".zip", p1);
  server.Route("/android/" + kP1 + ".txt", test::Upper(Md5::Encode(std::string_view(p1))));
  UseBase(server.BaseUrl());
  const Stage down = Download();
  EXPECT_FALSE(down.ok);
  EXPECT_EQ(down.text, "errCode:[102]");
  EXPECT_TRUE(proxy_->_isCanRetry);
  EXPECT_EQ(test::ReadText(Persistent() + "/" + kP1 + ".zip"), p1);
  // Compared with the real archive size, since packing makes it differ from the 200,000 bytes of
  // text inside. The odd byte, if there is one, is dropped by the division.
  EXPECT_EQ(fs::file_size(Persistent() + "/" + kP2 + ".zip"), p2.size() / 2);
}

TEST_F(PatchInstallTest, AnUnreachableServerFailsWith103AndKeepsNothingNew) {
  // No connection is made at all, so the code is 103 and not the 102 of a broken transfer, and no
  // empty archive may be left behind.
  UseBase(test::ClosedPortUrl("cdn"));
  const Stage down = Download();
  EXPECT_EQ(down.text, "errCode:[103]");
  EXPECT_FALSE(fs::exists(Persistent() + "/" + kP1 + ".zip"));
}

// Archives that cannot be extracted fail the chain at that patch, delete its
// archive and folder, and write nothing outside the persistent folder.
TEST_F(PatchInstallTest, ABadArchiveFailsItsExtractionAndIsDeleted) {
  struct Case {
    const char* what;
    // Writes the faulty archive to the given path, in place of a downloaded one.
    std::function<void(const std::string& path)> make;
    const char* error;  // part of the logged reason
  };
  // A zip keeps its directory at the end, so cutting off the second half makes it impossible to
  // open. In the escaping and link cases a harmless ok.txt is packed as well; it must not appear
  // on disk, so the entries have to be judged before the first one is written.
  const std::vector<Case> cases = {
      {"truncated",
       [](const std::string& p) {
         const std::string bytes = test::MakeZipBytes({{"t.txt", std::string(50000, 't')}});
         test::WriteFile(p, bytes.substr(0, bytes.size() / 2));
       },
       "cannot open the archive"},
      {"not a zip", [](const std::string& p) { test::WriteFile(p, "hello, not a zip"); }, "cannot open the archive"},
      {"escaping entry", [](const std::string& p) { test::MakeZip(p, {{"ok.txt", "1"}, {"../escaped.txt", "2"}}); },
       "would be written outside"},
      {"symbolic link", [](const std::string& p) { test::MakeZipWithSymlink(p, "ok.txt", "link", "/etc/passwd"); },
       "is a symbolic link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_.File("persistent"));
    // A folder named after the patch is made beforehand, so that its removal can be seen.
    fs::create_directories(Persistent() + "/" + kP2);
    // The first patch is sound, and its file must survive the failure of the second.
    test::MakeZip(Persistent() + "/" + kP1 + ".zip", {{"first.txt", "1"}});
    c.make(Persistent() + "/" + kP2 + ".zip");
    LogCapture log;
    const Stage unzip = Unzip();
    EXPECT_FALSE(unzip.ok);
    // The callback's text is empty on failure too; the reason goes to the log.
    EXPECT_EQ(unzip.text, "");
    EXPECT_TRUE(log.Contains("DecompressInCo" + Persistent() + "/" + kP2 + ".zip error:")) << c.error;
    EXPECT_TRUE(log.Contains(c.error));
    EXPECT_EQ(test::ReadText(Persistent() + "/first.txt"), "1");
    EXPECT_FALSE(fs::exists(Persistent() + "/" + kP2 + ".zip"));
    EXPECT_FALSE(fs::exists(Persistent() + "/" + kP2));
    EXPECT_FALSE(fs::exists(Persistent() + "/ok.txt"));  // a refused archive writes nothing
    // From the persistent folder, "../escaped.txt" would land one level up, in the root of the
    // temporary folder.
    EXPECT_FALSE(fs::exists(dir_.File("escaped.txt")));
    EXPECT_FALSE(fs::exists(Persistent() + "/link"));
  }
}

}  // namespace
}  // namespace corvid
