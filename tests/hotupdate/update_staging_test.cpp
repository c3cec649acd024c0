// The way back from a bad patch: staging before extraction, undoing a chain
// cut short, the trial of a recorded chain and its roll-back, on real zip
// archives extracted by the update's own extractor.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "boot/custom_log.h"
#include "hotupdate/hot_update_config.h"
#include "hotupdate/hot_update_util.h"
#include "hotupdate/update_staging.h"
#include "support/temp_dir.h"
#include "platform/app/application.h"
#include "platform/core/log.h"
#include "platform/core/process_state.h"
#include "platform/io/package_file.h"
#include "platform/io/zip_writer.h"

namespace corvid {
namespace {

namespace fs = std::filesystem;
using HotUpdate::HotUpdateConfig;
using HotUpdate::HotUpdateUtil;
using HotUpdate::UpdateStaging;
using Recovery = UpdateStaging::Recovery;
using Tree = std::map<std::string, std::string>;

// Release 1.0.1 installed; patches to 1.0.2 and 1.0.3 as real archives.
class UpdateStagingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    persistent_ = dir_.File("persistent");
    Application::SetPersistentDataPath(persistent_);
    test::WriteFile(dir_.File("streaming/version.txt"), "1.0.0\n");
    test::WriteFile(dir_.File("streaming/client.json"), R"({"domain_name": "http://127.0.0.1:9"})");
    PackageFile::SetInstalled(PackageFile::OpenFolder(dir_.File("streaming")));
    for (const auto& [rel, bytes] : release1_) test::WriteFile(persistent_ + "/" + rel, bytes);
    patch2_ = Archive("patch_fw_1.0.1_1.0.2.zip", {{"Lua64/a.lua.bytes", "a2"}, {"Lua64/Game/new.lua.bytes", "n2"},
                                                   {"Bundle/", ""}, {"Bundle/c", "c2"}});
    patch3_ = Archive("patch_fw_1.0.2_1.0.3.zip", {{"Bundle/b", "b3"}, {"Lua64/Game/new.lua.bytes", "n3"}});
  }
  void TearDown() override { ResetProcessState(); }

  std::string Archive(const std::string& name, const std::vector<std::pair<std::string, std::string>>& entries) {
    const std::string path = persistent_ + "/" + name;
    ZipWriter zip(path);
    for (const auto& [entry, bytes] : entries) EXPECT_TRUE(zip.AddBytes(entry, bytes)) << zip.Error();
    EXPECT_TRUE(zip.Commit()) << zip.Error();
    return path;
  }
  // Every file of the persistent folder but the archives and our own records.
  Tree Files() const {
    Tree tree;
    for (const auto& e : fs::recursive_directory_iterator(persistent_)) {
      if (!e.is_regular_file()) continue;
      const std::string rel = fs::relative(e.path(), persistent_).generic_string();
      if (rel.rfind("update_staging/", 0) == 0 || rel == "update_rollback.json" || rel.rfind("patch_fw_", 0) == 0)
        continue;
      tree[rel] = test::ReadText(e.path().string());
    }
    return tree;
  }
  void Extract(const std::string& archive) {
    ASSERT_EQ(HotUpdateUtil::DecompressNow(archive, persistent_).error(), "");
  }
  void Record(const std::string& versions) { test::WriteFile(persistent_ + "/version.txt", versions); }
  // Stages and applies the chain 1.0.1 -> 1.0.2 as the flow does.
  void Update2() {
    ASSERT_EQ(UpdateStaging::Stage({patch2_}, "1.0.1", "1.0.2").error(), "");
    Extract(patch2_);
    Record("1.0.0\n1.0.1\n1.0.2\n");
  }

  test::TempDir dir_;
  std::string persistent_;
  std::string patch2_, patch3_;
  const Tree release1_ = {{"version.txt", "1.0.0\n1.0.1\n"},
                          {"Lua64/a.lua.bytes", "a1"},
                          {"Bundle/b", "b1"},
                          {"assets_manifest.json", "{}"}};
  const Tree release2_ = {{"version.txt", "1.0.0\n1.0.1\n1.0.2\n"},
                          {"Lua64/a.lua.bytes", "a2"},
                          {"Lua64/Game/new.lua.bytes", "n2"},
                          {"Bundle/b", "b1"},
                          {"Bundle/c", "c2"},
                          {"assets_manifest.json", "{}"}};
};

TEST_F(UpdateStagingTest, AStartWhoseInitReturnsKeepsTheUpdateAndItsStagingCopyOnlyForAWithdrawal) {
  ASSERT_EQ(UpdateStaging::Stage({patch2_}, "1.0.1", "1.0.2").error(), "");
  // The kept copy is a second name of the old file, not a second copy of its bytes.
  struct stat kept {}, live {};
  ASSERT_EQ(::stat((UpdateStaging::Folder() + "/files/Lua64/a.lua.bytes").c_str(), &kept), 0);
  ASSERT_EQ(::stat((persistent_ + "/Lua64/a.lua.bytes").c_str(), &live), 0);
  EXPECT_EQ(kept.st_ino, live.st_ino);
  Extract(patch2_);
  Record("1.0.0\n1.0.1\n1.0.2\n");
  EXPECT_EQ(test::ReadText(UpdateStaging::Folder() + "/files/Lua64/a.lua.bytes"), "a1");

  EXPECT_EQ(UpdateStaging::RecoverAtStart(), Recovery::OnTrial);
  UpdateStaging::GameStarting();
  UpdateStaging::GameStarted(true);
  EXPECT_EQ(Files(), release2_);
  EXPECT_EQ(UpdateStaging::RecoverAtStart(), Recovery::None);
  EXPECT_FALSE(UpdateStaging::RolledBack());
  // The trial is over: a failing start later is no reason to go back.
  UpdateStaging::GameStarting();
  UpdateStaging::GameStarted(false);
  EXPECT_EQ(UpdateStaging::RecoverAtStart(), Recovery::None);
  EXPECT_EQ(Files(), release2_);
  // Kept only for a withdrawal of 1.0.2, which puts 1.0.1 back and drops the copy.
  EXPECT_EQ(UpdateStaging::WithdrawableTo("1.0.1"), std::nullopt);
  EXPECT_EQ(UpdateStaging::WithdrawableTo("1.0.2"), "1.0.1");
  ASSERT_TRUE(UpdateStaging::Withdraw("1.0.2"));
  EXPECT_EQ(Files(), release1_);
  EXPECT_FALSE(fs::exists(UpdateStaging::Folder()));
  EXPECT_FALSE(UpdateStaging::RolledBack()) << "a withdrawal is not a failed start";
}

TEST_F(UpdateStagingTest, AChainCutShortBeforeItsVersionWasRecordedIsUndoneAtTheNextStart) {
  ASSERT_EQ(UpdateStaging::Stage({patch2_, patch3_}, "1.0.1", "1.0.3").error(), "");
  Extract(patch2_);  // the second archive never came: killed in between
  test::WriteFile(persistent_ + "/Bundle/b.~part3", "half");
  test::WriteFile(persistent_ + "/version.txt.~write", "1.0.0\n1.0");
  EXPECT_EQ(UpdateStaging::RecoverAtStart(), Recovery::UndidPartial);
  EXPECT_EQ(Files(), release1_);
  EXPECT_FALSE(fs::exists(UpdateStaging::Folder()));
  EXPECT_FALSE(UpdateStaging::RolledBack());  // nothing failed: the flow simply applies it again
  EXPECT_EQ(HotUpdateConfig::Instance().CurVersion(), "1.0.1");
}

// A damaged or planted state file: paths that would leave the persistent
// folder are neither restored nor removed, and neither are the left-overs
// beside them; what the state names inside the folder is still undone.
TEST_F(UpdateStagingTest, AStateThatNamesPathsOutsideThePersistentFolderTouchesNothingThere) {
  test::WriteFile(dir_.File("outside.txt"), "mine");
  test::WriteFile(dir_.File("outside.txt.~part1"), "mine too");
  test::WriteFile(persistent_ + "/Lua64/Game/new.lua.bytes", "n2");
  test::WriteFile(UpdateStaging::Folder() + "/state.json",
                  R"({"from": "1.0.1", "to": "1.0.2", "replaced": ["../outside.txt"],
                      "added": ["../outside.txt", "Lua64/Game/new.lua.bytes", "/etc/hostname", "a/../../outside.txt"]})");
  // The kept copy that "../outside.txt" names: a restore would write it over the file outside.
  test::WriteFile(UpdateStaging::Folder() + "/files/../outside.txt", "planted");
  LogCapture log;
  EXPECT_EQ(UpdateStaging::RecoverAtStart(), Recovery::UndidPartial);
  EXPECT_EQ(test::ReadText(dir_.File("outside.txt")), "mine");
  EXPECT_TRUE(fs::exists(dir_.File("outside.txt.~part1")));
  EXPECT_FALSE(fs::exists(persistent_ + "/Lua64/Game/new.lua.bytes"));
  EXPECT_TRUE(log.Contains("the state names a path outside the persistent folder, ignored: ../outside.txt"));
  EXPECT_TRUE(log.Contains("ignored: /etc/hostname"));
}

TEST_F(UpdateStagingTest, AFailedStartRollsBackOnceAndTheVersionWaitsForANewerOne) {
  Update2();
  UpdateStaging::GameStarting();
  UpdateStaging::GameStarted(false);  // init raised
  EXPECT_EQ(Files(), release2_);      // this run goes on with what it has
  LogCapture log;
  EXPECT_EQ(UpdateStaging::RecoverAtStart(), Recovery::RolledBack);
  EXPECT_TRUE(log.Contains("更新后启动失败，已回滚到 1.0.1"));
  EXPECT_EQ(Files(), release1_);
  EXPECT_EQ(HotUpdateConfig::Instance().CurVersion(), "1.0.1");
  EXPECT_TRUE(UpdateStaging::RolledBack());
  EXPECT_EQ(UpdateStaging::RolledBackFrom(), "1.0.2");
  EXPECT_EQ(UpdateStaging::RolledBackTo(), "1.0.1");
  EXPECT_TRUE(UpdateStaging::ShouldSkip("1.0.2"));
  EXPECT_FALSE(UpdateStaging::ShouldSkip("1.0.3"));
  EXPECT_EQ(UpdateStaging::RecoverAtStart(), Recovery::None);  // nothing rolls back twice

  // The publisher's fix: the chain to 1.0.3 starts and clears the record.
  ASSERT_EQ(UpdateStaging::Stage({patch2_, patch3_}, "1.0.1", "1.0.3").error(), "");
  Extract(patch2_);
  Extract(patch3_);
  Record("1.0.0\n1.0.1\n1.0.2\n1.0.3\n");
  UpdateStaging::GameStarting();
  UpdateStaging::GameStarted(true);
  EXPECT_FALSE(UpdateStaging::RolledBack());
  EXPECT_FALSE(UpdateStaging::ShouldSkip("1.0.2"));
}

TEST_F(UpdateStagingTest, OnlyTwoStartsInARowThatDieBeforeInitReturnsCountAsAFailure) {
  Update2();
  UpdateStaging::GameStarting();  // killed while loading
  EXPECT_EQ(UpdateStaging::RecoverAtStart(), Recovery::OnTrial);
  UpdateStaging::GameStarting();  // killed again
  EXPECT_EQ(UpdateStaging::RecoverAtStart(), Recovery::RolledBack);
  EXPECT_EQ(Files(), release1_);

  // One kill, then a start that gets through: the update stays.
  Update2();
  UpdateStaging::GameStarting();
  EXPECT_EQ(UpdateStaging::RecoverAtStart(), Recovery::OnTrial);
  UpdateStaging::GameStarting();
  UpdateStaging::GameStarted(true);
  EXPECT_EQ(Files(), release2_);
}

TEST_F(UpdateStagingTest, ANewerChainDuringATrialStillRollsBackToTheLastVersionThatStarted) {
  Update2();
  UpdateStaging::GameStarting();  // 1.0.2 on trial; the server now lists 1.0.3
  ASSERT_EQ(UpdateStaging::Stage({patch3_}, "1.0.2", "1.0.3").error(), "");
  Extract(patch3_);
  Record("1.0.0\n1.0.1\n1.0.2\n1.0.3\n");
  UpdateStaging::GameStarting();
  UpdateStaging::GameStarted(false);
  EXPECT_EQ(UpdateStaging::RecoverAtStart(), Recovery::RolledBack);
  EXPECT_EQ(Files(), release1_);
  EXPECT_EQ(UpdateStaging::RolledBackFrom(), "1.0.3");
}

TEST_F(UpdateStagingTest, HalfWrittenOrInterruptedRecordsEndInThePreviousVersionNeverAMix) {
  // A kill while copying: kept files but no state. Nothing was extracted yet.
  test::WriteFile(UpdateStaging::Folder() + "/files/Lua64/a.lua.bytes", "a1");
  EXPECT_EQ(UpdateStaging::RecoverAtStart(), Recovery::Dropped);
  EXPECT_FALSE(fs::exists(UpdateStaging::Folder()));
  EXPECT_EQ(Files(), release1_);

  // A kill during a roll-back: the next start finishes it.
  Update2();
  UpdateStaging::GameStarted(false);
  std::string state = test::ReadText(UpdateStaging::Folder() + "/state.json");
  const size_t at = state.find("\"rolling_back\": false");
  ASSERT_NE(at, std::string::npos) << state;
  state.replace(at, 21, "\"rolling_back\": true");
  test::WriteFile(UpdateStaging::Folder() + "/state.json", state);
  test::WriteFile(persistent_ + "/Bundle/b", "b1");  // restored before the kill
  EXPECT_EQ(UpdateStaging::RecoverAtStart(), Recovery::RolledBack);
  EXPECT_EQ(Files(), release1_);

  // A newer package installed over the downloaded content: nothing to go back to.
  Update2();
  test::WriteFile(dir_.File("streaming/version.txt"), "1.0.0\n1.0.1\n1.0.2\n1.0.5\n");
  HotUpdateConfig::ResetInstance();
  EXPECT_EQ(UpdateStaging::RecoverAtStart(), Recovery::Dropped);
  EXPECT_EQ(Files(), release2_);
}

TEST_F(UpdateStagingTest, WhatCannotBeKeptFailsTheStagingAndArchivesTheExtractorRefusesArePassedOver) {
  fs::create_directories(persistent_ + "/Bundle/c");  // a folder where the patch puts a file
  const Status staged = UpdateStaging::Stage({patch2_}, "1.0.1", "1.0.2");
  EXPECT_FALSE(staged);
  EXPECT_NE(staged.error().find("Bundle/c"), std::string::npos) << staged.error();
  EXPECT_FALSE(fs::exists(UpdateStaging::Folder() + "/state.json"));
  fs::remove(persistent_ + "/Bundle/c");

  test::WriteFile(persistent_ + "/patch_fw_broken.zip", "not a zip");
  ASSERT_EQ(UpdateStaging::Stage({persistent_ + "/patch_fw_broken.zip"}, "1.0.1", "1.0.2").error(), "");
  EXPECT_EQ(UpdateStaging::RecoverAtStart(), Recovery::UndidPartial);
  EXPECT_EQ(Files(), release1_);
}

}  // namespace
}  // namespace corvid
