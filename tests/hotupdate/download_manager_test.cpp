/*
 * Drives the DownloadManager component through real engine frames, for downloads, unpacking and
 * MD5 sums. The fixture installs the module, adds the component to a scene object and steps an
 * EngineLoop until a test's callback has reported. Downloads run against a local nginx, while
 * archives come from MakeArchive or, where the zip directory must lie about its entries, from raw
 * bytes. Some tests also call HotUpdateUtil::DecompressNow, which returns its Status directly,
 * without frames. Callbacks write to locals of the test by reference, so a test has to wait for
 * them before those locals go out of scope.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "hotupdate/download_manager.h"
#include "hotupdate/hot_update_util.h"
#include "hotupdate/hotupdate_module.h"
#include "platform/io/zip_archive.h"
#include "support/temp_dir.h"
#include "support/http_fixtures.h"
#include "support/zip_bytes.h"
#include "platform/core/component_registry.h"
#include "platform/core/engine_loop.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"

namespace corvid {
namespace {

namespace fs = std::filesystem;
using HotUpdate::HotUpdateUtil;
using corvid::ZipArchive;

// Builds an archive entry by entry, without the wrapper's name checks, so
// that hostile names can be tested.
void MakeArchive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  auto opened = ZipArchive::OpenFile(path, true, false);
  ASSERT_TRUE(opened) << opened.error();
  auto& zip = *opened;
  for (const auto& [name, content] : entries) {
    // A trailing slash marks a folder entry, whose content is ignored. Names must not be empty,
    // since back() is called on them. A failed ASSERT leaves only this helper; the calling test
    // goes on with the failure recorded.
    if (name.back() == '/') ASSERT_TRUE(zip->AddDirectory(name));
    else ASSERT_TRUE(zip->AddFile(name, std::vector<uint8_t>(content.begin(), content.end())));
  }
}

class DownloadManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallHotUpdateModule();
    InstallHotUpdateModule();  // idempotent
    SceneObject* launcher = SceneObject::Create("Launcher");
    // The cast relies on the registered name and the type belonging together. A null result stays
    // null through it and is caught by the next line.
    manager_ = static_cast<DownloadManager*>(ComponentRegistry::Instance().Add(*launcher, "DownloadManager"));
    ASSERT_NE(manager_, nullptr);
  }
  // Steps frames (real time paced) until `done` or 15 s.
  void RunUntil(const std::function<bool()>& done) {
    // The limit runs on real time, while each step moves engine time on by 0.05 s. The 1 ms sleep
    // lets work outside the frame loop get ahead.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      engine_.Step(0.05);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The condition is asked once more, so success in the very last step still counts. `done` is
    // called many times and must have no side effects.
    ASSERT_TRUE(done());
  }

  EngineLoop engine_;
  DownloadManager* manager_ = nullptr;
  test::TempDir dir_;
};

TEST_F(DownloadManagerTest, InstanceFollowsTheComponentAndDebugTestLogs) {
  EXPECT_EQ(DownloadManager::Instance(), manager_);
  EXPECT_TRUE(manager_->m_Loadings.empty());
  EXPECT_TRUE(manager_->_lastError.empty());
  LogCapture log;
  manager_->DebugTest();
  // Comparing the whole list also proves that nothing else was logged at error level.
  EXPECT_EQ(log.Texts(LogLevel::Error), (std::vector<std::string>{"DownloadManager DebugTest()"}));
  // The component is gone at once, without a frame in between, and Instance must no longer hand it
  // out. manager_ dangles from here on.
  Object::DestroyImmediate(manager_);
  EXPECT_EQ(DownloadManager::Instance(), nullptr);
}

TEST_F(DownloadManagerTest, DownloadFileReportsOnceThroughTheComponent) {
  test::NginxServer nginx;
  ASSERT_TRUE(nginx.Running());
  test::WriteFile(nginx.Root() + "/a.bin", std::string(300000, 'x'));
  std::vector<std::pair<bool, int>> results;
  // The folder "d" does not exist yet, so the download has to create it. The second download
  // starts while this one is pending, and either may finish first, so the results are counted and
  // not indexed.
  manager_->DownloadFile(nginx.Url("a.bin"), dir_.File("d/a.bin"),
                         [&](bool ok, int code) { results.emplace_back(ok, code); });
  manager_->DownloadFile(nginx.Url("none.bin"), dir_.File("d/none.bin"),
                         [&](bool ok, int code) { results.emplace_back(ok, code); });
  RunUntil([&] { return results.size() == 2; });
  // The extra frames give a wrongly repeated callback the chance to show up in `results`.
  for (int i = 0; i < 5; ++i) engine_.Step(0.05);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_TRUE(std::count(results.begin(), results.end(), std::make_pair(true, 0)) == 1);
  EXPECT_TRUE(std::count(results.begin(), results.end(), std::make_pair(false, 103)) == 1);
  EXPECT_EQ(fs::file_size(dir_.File("d/a.bin")), 300000u);
}

TEST_F(DownloadManagerTest, UnzipFileExtractsAndCreatesFolders) {
  const std::string zip = dir_.File("patch.zip");
  MakeArchive(zip, {{"Lua64/", ""},
                    {"Lua64/Game/a.lua.bytes", "old"},
                    {"assets_manifest.json", "{}"},
                    {"Bundle\\ui.ab", "ab"},
                    {"Lua64/Game/a.lua.bytes", "new"}});  // the later entry of a name wins
  const std::string out = dir_.File("persistent");
  // A file from an earlier update is already in place and must be replaced.
  test::WriteFile(out + "/assets_manifest.json", "previous");
  LogCapture log;
  // Empty means that nothing has been reported yet, which a plain bool could not tell from a
  // failure.
  std::optional<std::pair<bool, std::string>> result;
  manager_->CustomUnzipFile(zip, out, [&](bool ok, const std::string& e) { result.emplace(ok, e); });
  RunUntil([&] { return result.has_value(); });
  EXPECT_TRUE(result->first);
  EXPECT_EQ(result->second, "");
  // The start notice is logged at error level even when the extraction succeeds.
  EXPECT_EQ(log.Texts(LogLevel::Error).front(), "UnzipFile Start");
  EXPECT_EQ(test::ReadText(out + "/Lua64/Game/a.lua.bytes"), "new");
  EXPECT_EQ(test::ReadText(out + "/assets_manifest.json"), "{}");
  EXPECT_EQ(test::ReadText(out + "/Bundle/ui.ab"), "ab");
  size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(out)) files += e.is_regular_file();
  EXPECT_EQ(files, 3u);  // no temporary files left behind
}

TEST_F(DownloadManagerTest, DamagedOrHostileArchivesFail) {
  const std::string out = dir_.File("persistent");
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> entries;
  };
  // Seen from the output folder, "a/../../evil.txt" goes down one level and up two, which ends
  // beside it in dir_. In the first case a harmless entry precedes the bad one, to show that names
  // are checked before the first write.
  const Case cases[] = {
      {"dotdot", {{"ok.txt", "1"}, {"../evil.txt", "x"}}},
      {"deep", {{"a/../../evil.txt", "x"}}},
      {"absolute", {{"/tmp/evil.txt", "x"}}},
  };
  for (const auto& c : cases) {
    const std::string zip = dir_.File(std::string(c.name) + ".zip");
    MakeArchive(zip, c.entries);
    LogCapture log;
    std::optional<bool> result;
    manager_->CustomUnzipFile(zip, out, [&](bool ok, const std::string&) { result = ok; });
    RunUntil([&] { return result.has_value(); });
    EXPECT_FALSE(*result) << c.name;
    EXPECT_TRUE(log.Contains("DecompressInCo" + zip + " error:")) << c.name;
    EXPECT_FALSE(fs::exists(dir_.File("evil.txt")));
    EXPECT_FALSE(fs::exists(out + "/ok.txt"));  // refused before anything is written
  }

  std::string bytes = test::ReadText(dir_.File("dotdot.zip"));
  // A zip ends with its directory's end record, 22 bytes when there is no comment. Cutting off 30
  // bytes removes it, so the archive can no longer be opened. The bytes come from the "dotdot"
  // case above, so that name must stay.
  for (const auto& damaged : {std::string("not a zip"), bytes.substr(0, bytes.size() - 30)}) {
    test::WriteFile(dir_.File("bad.zip"), damaged);
    std::optional<bool> result;
    manager_->CustomUnzipFile(dir_.File("bad.zip"), out, [&](bool ok, const std::string&) { result = ok; });
    RunUntil([&] { return result.has_value(); });
    EXPECT_FALSE(*result);
  }
  std::optional<bool> missing;
  manager_->CustomUnzipFile(dir_.File("missing.zip"), out, [&](bool ok, const std::string&) { missing = ok; });
  RunUntil([&] { return missing.has_value(); });
  EXPECT_FALSE(*missing);
}

TEST_F(DownloadManagerTest, DecompressInCoReportsProgressAndCompletesOnce) {
  std::vector<std::pair<std::string, std::string>> entries;
  // File i is filled with the letter 'a' + i % 26. For 27 that is 'b', which is what the check of
  // f/27.txt expects.
  for (int i = 0; i < 200; ++i) entries.emplace_back("f/" + std::to_string(i) + ".txt", std::string(20000, 'a' + i % 26));
  const std::string zip = dir_.File("many.zip");
  MakeArchive(zip, entries);
  int completions = 0;
  bool ok = false;
  std::vector<float> progress;
  manager_->StartRoutine(manager_->DecompressInCo(
      zip, dir_.File("out"),
      [&](bool r) {
        ++completions;
        ok = r;
      },
      [&](float p) { progress.push_back(p); }));
  RunUntil([&] { return completions > 0; });
  EXPECT_TRUE(ok);
  EXPECT_EQ(completions, 1);
  ASSERT_FALSE(progress.empty());
  // Progress may repeat a value but must not go back, and it must end on exactly 1.
  for (size_t i = 1; i < progress.size(); ++i) EXPECT_LE(progress[i - 1], progress[i]);
  EXPECT_GE(progress.front(), 0.0f);
  EXPECT_EQ(progress.back(), 1.0f);
  EXPECT_EQ(test::ReadText(dir_.File("out/f/27.txt")), std::string(20000, 'b'));
  EXPECT_EQ(HotUpdateUtil::DecompressNow(zip, dir_.File("again")).error(), "");
}

// What an archive's directory says decides before anything is written; what
// its entries really hold is held to that.
TEST_F(DownloadManagerTest, RefusedArchivesNameTheEntryAndTheCauseAndWriteNothing) {
  struct Case {
    const char* what;
    std::vector<test::RawZipEntry> entries;
    const char* expected;
  };
  std::vector<test::RawZipEntry> huge;
  // Each entry holds one byte but declares 0xF0000000, about 3.75 GiB. 4096 of them claim 15 TiB,
  // more than the disk is expected to have free. The value stays below 0xFFFFFFFF, which zip
  // reserves for 64-bit sizes.
  for (int i = 0; i < 4096; ++i) huge.push_back({"d/" + std::to_string(i), "x", 0, 0, 0xF0000000});
  // After name and content come the compression method (14 is LZMA), the flags (1 is encrypted)
  // and the declared size. Most cases can be refused from the directory alone. The bomb shows only
  // while inflating, when 300,000 bytes come out of an entry that declares 1000, and even then no
  // folder may remain.
  const Case cases[] = {
      {"lzma", {{"a/ok.txt", "fine"}, {"a/b/packed.bin", "data", 14}},
       "cannot extract a/b/packed.bin: compression method lzma is not supported"},
      {"encrypted", {{"a/ok.txt", "fine"}, {"a/b/secret.txt", "data", 0, 1}},
       "cannot extract a/b/secret.txt: entry is encrypted"},
      {"bomb", {{"a/b/bomb.bin", std::string(300000, 'z'), 0, 0, 1000}},
       "entry inflates past its declared size of 1000 bytes"},
      {"no room", huge, "not enough space to extract "},
      {"twice", {{"Bundle/x.ab", "first"}, {"a/ok.txt", "fine"}, {"Bundle/x.ab", "SECOND COPY"}},
       "two entries named \"Bundle/x.ab\""},
      {"case", {{"a/Readme.txt", "one"}, {"a/README.TXT", "two"}},
       "entries \"a/Readme.txt\" and \"a/README.TXT\" name the same file"},
      {"dot", {{"a/b.txt", "one"}, {"./a/./b.txt", "two"}}, "entries \"a/b.txt\" and \"./a/./b.txt\" name the same file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string zip = dir_.File(std::string(c.what) + ".zip");
    test::WriteFile(zip, test::RawZip(c.entries));
    const std::string out = dir_.File(std::string("out-") + c.what);
    // Neither `out` nor "deep" exists, so the check for `out` below also catches a parent folder
    // left behind.
    const Status done = HotUpdateUtil::DecompressNow(zip, out + "/deep");
    EXPECT_FALSE(done);
    EXPECT_NE(done.error().find(c.expected), std::string::npos) << done.error();
    EXPECT_FALSE(fs::exists(out)) << "a refused extraction leaves no folder";

    std::optional<bool> result;
    std::string text;
    // The same archive goes through the component, whose callback must pass on the cause and not
    // just a failure.
    manager_->CustomUnzipFile(zip, out, [&](bool ok, const std::string& why) {
      result = ok;
      text = why;
    });
    RunUntil([&] { return result.has_value(); });
    EXPECT_FALSE(*result);
    EXPECT_NE(text.find(c.expected), std::string::npos) << text;
    if (std::string(c.what) == "no room") {
      EXPECT_NE(text.find(zip), std::string::npos) << text;
    }
    EXPECT_FALSE(fs::exists(out));
  }
}

// A "." part names no folder: unzip extracts "./a/./b.txt" as a/b.txt, and so
// does the update.
TEST_F(DownloadManagerTest, DotPartsOfEntryNamesAreDropped) {
  const std::string zip = dir_.File("dots.zip");
  test::WriteFile(zip, test::RawZip({{"./a/./b.txt", "dotted"}, {"./c", "top"}}));
  ASSERT_EQ(HotUpdateUtil::DecompressNow(zip, dir_.File("out")).error(), "");
  EXPECT_EQ(test::ReadText(dir_.File("out/a/b.txt")), "dotted");
  EXPECT_EQ(test::ReadText(dir_.File("out/c")), "top");
}

TEST_F(DownloadManagerTest, GetFileMD5IsUpperCaseOrNone) {
  test::WriteFile(dir_.File("abc.txt"), "abc");
  EXPECT_EQ(manager_->GetFileMD5(dir_.File("abc.txt")), "900150983CD24FB0D6963F7D28E17F72");
  LogCapture log;
  // A file that cannot be read gives no value, as opposed to an empty string, and the cause goes
  // to the log with the path.
  EXPECT_EQ(manager_->GetFileMD5(dir_.File("missing.txt")), std::nullopt);
  EXPECT_TRUE(log.Contains("计算文件(" + dir_.File("missing.txt") + ")的md5失败:"));
}

}  // namespace
}  // namespace corvid
