// The development patch selector against nginx, from a scene template as the
// boot scene holds it; and the synchronous extraction with library staging.
#include <gtest/gtest.h>

#include <filesystem>

#include "boot/service_hooks.h"
#include "hotupdate/hot_update_proxy_debug.h"
#include "hotupdate/hot_update_util.h"
#include "hotupdate/hotupdate_module.h"
#include "hotupdate/zip_file.h"
#include "support/temp_dir.h"
#include "support/http_fixtures.h"
#include "patch_test_support.h"
#include "support/corvid_child.h"
#include "support/corvid_command.h"
#include "platform/app/android.h"
#include "platform/app/application.h"
#include "platform/core/engine_loop.h"
#include "platform/core/log.h"
#include "platform/io/preferences.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/ui/button.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/text.h"

namespace corvid {
namespace {

namespace fs = std::filesystem;
using HotUpdate::HotUpdateUtil;

// The paths in the fields start at the root's own name, HotUpd, and follow the children below, so
// a renamed child needs its path changed too. Debug starts inactive, which lets a test see it
// being switched on.
constexpr const char* kSelector = R"({"name": "HotUpd", "components": [
  {"type": "HotUpdateProxyDebug", "fields": {
    "DebugRoot": "HotUpd/Debug", "UpdateRoot": "HotUpd/Update",
    "selectBtn": "HotUpd/Debug/Select", "deleteBtn": "HotUpd/Debug/Delete", "ForceEnterBtn": "HotUpd/Debug/Enter",
    "curVersion": "HotUpd/Debug/Version", "versionDropDown": "HotUpd/Debug/Versions"}}],
  "children": [
    {"name": "Update"},
    {"name": "Debug", "active": false, "children": [
      {"name": "Select", "components": [{"type": "Button"}]},
      {"name": "Delete", "components": [{"type": "Button"}]},
      {"name": "Enter", "components": [{"type": "Button"}]},
      {"name": "Version", "components": [{"type": "Text"}]},
      {"name": "Versions", "components": [{"type": "Dropdown"}]}]}]})";

// Each test gets its own server, temporary folder and selector. The members are destroyed in
// reverse order: the folder goes first and the engine last. The two raw pointers are only borrowed
// views of the instantiated scene; the fixture never deletes them.
class PatchSelectorTest : public ::testing::Test {
 protected:
  // A failed ASSERT here skips the test body, so the tests may use debug_ without checking it.
  void SetUp() override {
    ASSERT_TRUE(nginx_.Running()) << nginx_.ErrorLog();
    InstallHotUpdateModule();
    Application::SetPersistentDataPath(Persistent());
    fs::create_directories(Persistent());
    // Drops an instance that an earlier test may have left open, so that this test does not go on
    // with its values.
    Preferences::CloseDefault();
    // The address and the label below are static members, which outlive the component. They are
    // set before the scene is instantiated and cleared again in TearDown, or the next test would
    // inherit them.
    HotUpdateProxyDebug::m_debug_patch_dir = nginx_.Url("dev");
    HotUpdateProxyDebug::AutoSelectLabel.clear();
    root_ = ObjectTemplate::FromJson(kSelector, "selector.json")->Instantiate();
    debug_ = root_->GetComponent<HotUpdateProxyDebug>();
    ASSERT_NE(debug_, nullptr);
  }
  void TearDown() override {
    Preferences::CloseDefault();
    HotUpdateProxyDebug::m_debug_patch_dir.clear();
    HotUpdateProxyDebug::AutoSelectLabel.clear();
  }
  std::string Persistent() const { return dir_.File("persistent"); }
  // Puts an archive and its digest file side by side under dev, both named android_ plus the
  // label. With goodDigest false the digest is 32 zeros: right in length, so that only the
  // comparison with the archive can fail.
  void Publish(const std::string& label, const test::ZipEntries& entries, bool goodDigest = true) {
    const std::string zip = nginx_.Root() + "/dev/android_" + label + ".zip";
    test::MakeZip(zip, entries);
    test::WriteFile(nginx_.Root() + "/dev/android_" + label + ".txt",
                    goodDigest ? test::UpperMd5File(zip) : std::string(32, '0'));
  }
  // Runs the routine to its end.
  void Run(Routine routine) {
    RoutineHandle h = debug_->StartRoutine(std::move(routine));
    // StepUntil gives up silently after its time limit, so the check that follows is what turns a
    // hung routine into a failure. That ASSERT leaves only this helper; the calling test goes on.
    test::StepUntil(engine_, [&] { return h.Done(); });
    ASSERT_TRUE(h.Done());
  }
  const std::string& VersionText() const { return debug_->curVersion->text(); }

  EngineLoop engine_;
  test::NginxServer nginx_;
  test::TempDir dir_;
  SceneObject* root_ = nullptr;
  HotUpdateProxyDebug* debug_ = nullptr;
};

TEST_F(PatchSelectorTest, ListsTheLabelsAndInstallsTheChosenOneAfterAWipe) {
  // Carriage returns, an empty line and padding around a label are all put in on purpose: exactly
  // two labels, trimmed, must come out of this text.
  test::WriteFile(nginx_.Root() + "/dev/android_version.sh", "1.0.1\r\n\r\n 1.0.2 \n");
  Publish("1.0.2", {{"version.txt", "1.0.0\n1.0.2"}, {"Lua64/Game/a.lua.bytes", "a"}});
  // A leftover of an earlier install that the new archive does not contain; only a wipe can remove
  // it, not an overwrite.
  test::WriteFile(Persistent() + "/Bundle/old.ab", "stale");
  Preferences::Default().SetString("kept", "yes");
  // The controls stay hidden until the list has arrived, so nothing can be chosen from an empty
  // list.
  EXPECT_FALSE(debug_->versionDropDown->GetSceneObject()->ActiveSelf());
  EXPECT_FALSE(debug_->selectBtn->GetSceneObject()->ActiveSelf());

  // The launcher's switch shows the selector's root and loads the list.
  Services().update_set_debug_root_active(true);
  EXPECT_TRUE(debug_->DebugRoot->ActiveSelf());
  Run(debug_->DoInit());
  ASSERT_EQ(debug_->versionDropDown->options().size(), 2u);
  EXPECT_EQ(debug_->versionDropDown->options()[1].text, "1.0.2");
  EXPECT_TRUE(debug_->selectBtn->GetSceneObject()->ActiveSelf());

  // The value is an index from zero, so 1 picks the second label, 1.0.2.
  debug_->versionDropDown->SetValue(1);
  ASSERT_TRUE(debug_->selectBtn->Press());
  // The flag must be set by the press itself, before any frame is stepped; otherwise a second
  // choice in the same frame could start another install.
  EXPECT_TRUE(debug_->m_updating);
  debug_->SelectVersion("1.0.1");  // ignored while one installs
  // Waits on the flag, since the press hands out no routine handle to wait for. The check after it
  // tells a finished install from a wait that ran out.
  test::StepUntil(engine_, [&] { return !debug_->m_updating; });
  EXPECT_FALSE(debug_->m_updating);

  // The label shows the whole text of the installed version.txt, line break included, and not the
  // label that was chosen.
  EXPECT_EQ(VersionText(), "1.0.0\n1.0.2");
  EXPECT_EQ(test::ReadText(Persistent() + "/Lua64/Game/a.lua.bytes"), "a");
  EXPECT_FALSE(fs::exists(Persistent() + "/Bundle/old.ab"));  // wiped first
  EXPECT_FALSE(fs::exists(Persistent() + "/android_1.0.2.zip"));
  // No archive was published for 1.0.1, so the server's request record is the proof that the
  // second choice was dropped and not merely failed.
  EXPECT_TRUE(nginx_.Requests("dev/android_1.0.1.zip").empty());
  // Closing first makes the next read open the preferences anew, so the value has to come from
  // storage that survived the wipe and not from memory.
  Preferences::CloseDefault();
  EXPECT_EQ(Preferences::Default().GetString("kept"), "yes");

  // The delete button wipes the persistent folder.
  ASSERT_TRUE(debug_->deleteBtn->Press());
  EXPECT_FALSE(fs::exists(Persistent()));
}

TEST_F(PatchSelectorTest, ALabelGivenBeforehandIsInstalledOnceTheListIsIn) {
  test::WriteFile(nginx_.Root() + "/dev/android_version.sh", "a\nb\n");
  Publish("b", {{"x.txt", "x"}});  // no version.txt: the version shows empty
  // A text that is neither empty nor a version, so that the empty text expected below can only
  // come from the install.
  debug_->curVersion->SetText("before");
  HotUpdateProxyDebug::AutoSelectLabel = "b";
  Run(debug_->DoInit());
  // DoInit may end while the install it started is still running, hence this second wait on the
  // flag.
  test::StepUntil(engine_, [&] { return !debug_->m_updating; });
  EXPECT_EQ(debug_->versionDropDown->value(), 1);
  EXPECT_EQ(test::ReadText(Persistent() + "/x.txt"), "x");
  EXPECT_EQ(VersionText(), "");
  // The label is used up by the install; left in place, it would be installed again the next time
  // a list loads.
  EXPECT_TRUE(HotUpdateProxyDebug::AutoSelectLabel.empty());
}

TEST_F(PatchSelectorTest, AnArchiveThatFailsItsDigestIsNotExtracted) {
  Publish("1.0.2", {{"version.txt", "1.0.2"}}, /*goodDigest=*/false);
  LogCapture log;
  // DoSelectVersion takes the archive's name with its android_ prefix, whereas SelectVersion takes
  // the bare label.
  Run(debug_->DoSelectVersion("android_1.0.2"));
  EXPECT_EQ(VersionText(), "补丁包未找到");
  EXPECT_TRUE(log.Contains("补丁包未找到，errorCode=254"));
  EXPECT_FALSE(fs::exists(Persistent() + "/version.txt"));
  // The flag has to fall on failure too, or each later choice would be ignored as if an install
  // were still running.
  EXPECT_FALSE(debug_->m_updating);
}

TEST_F(PatchSelectorTest, AMissingOrEmptyLabelListLogsItsCode) {
  // The order matters: the missing file comes first, because the later cases write the file and
  // nothing removes it. A file that arrives but holds no label, be it empty or only blank lines,
  // gives code 0.
  for (const auto& [file, code] : std::vector<std::pair<std::optional<std::string>, int>>{
           {std::nullopt, 103}, {"", 0}, {"\n \r\n", 0}}) {
    if (file) test::WriteFile(nginx_.Root() + "/dev/android_version.sh", *file);
    // A new capture for each pass. The last two cases expect the same message, so a shared one
    // would let the second pass on the first one's line.
    LogCapture log;
    Run(debug_->DoInit());
    EXPECT_TRUE(log.Contains("开发包补丁版本文件未找到,errorCode=" + std::to_string(code))) << code;
    EXPECT_TRUE(debug_->versionDropDown->options().empty());
  }
}

TEST_F(PatchSelectorTest, CorvidRunDrivesTheSelectorOfTheDemoWithoutAPerson) {
  ASSERT_TRUE(test_support::CorvidBuilt());
  test::WriteFile(nginx_.Root() + "/dev/android_version.sh", "0.9.0\n1.0.2\n");
  Publish("1.0.2", {{"version.txt", "1.0.2"}, {"Lua64/Game/a.lua.bytes", "a"}});
  // A folder of the child's own, apart from the one the fixture set for this process.
  const std::string persistent = dir_.File("run");
  // Stopped once the install is done: a frame count would be a time limit
  // (frames are paced in real time) that a loaded machine's download outruns.
  test_support::CorvidChild run({"run", "--game", std::string(CORVID_SOURCE_DIR) + "/examples/demo", "--persistent",
                                 persistent, "--patch-server", nginx_.Url("dev"), "--select", "1.0.2"});
  ASSERT_TRUE(run.WaitFor("补丁包安装完成：android_1.0.2")) << run.out();
  EXPECT_EQ(run.Stop(SIGTERM), 0) << run.out();
  EXPECT_EQ(test::ReadText(persistent + "/version.txt"), "1.0.2");
  EXPECT_EQ(test::ReadText(persistent + "/Lua64/Game/a.lua.bytes"), "a");
  // No patch server is named here. Status 2 keeps this refusal apart from the 3 of an unknown
  // label below.
  EXPECT_EQ(test_support::RunCorvid("run --game . --select 1.0.2", true).status, 2);

  // A label that is not in the list ends the run at once, with status 3 and the labels.
  // (The new game's scripts, unlike the demo's, never quit on their own.)
  const auto missing = test_support::RunCorvid("run --game " + std::string(CORVID_SOURCE_DIR) + "/examples/new-game --frames 200000 --fast --persistent " +
                                                   persistent + " --patch-server " + nginx_.Url("dev") + " --select 9.9.9",
                                               true);
  EXPECT_EQ(missing.status, 3) << missing.out;
  // The last line of the output has to name the address of the list and its labels in file order,
  // so a user can correct the choice from it alone.
  EXPECT_EQ(missing.Lines().back(), "corvid run: ended inside the update: --select 9.9.9: not among the labels at " +
                                        nginx_.Url("dev") + "/android_version.sh (0.9.0, 1.0.2)")
      << missing.out;
}

// The synchronous extraction of the selector and of development archives.
class DecompressFileTest : public ::testing::Test {
 protected:
  // The folder starts out empty, which the check for a refused archive depends on.
  void SetUp() override {
    Application::SetPersistentDataPath(Persistent());
    fs::create_directories(Persistent());
  }
  std::string Persistent() const { return dir_.File("persistent"); }
  std::pair<bool, bool> Decompress(const std::string& zip) {
    // Failed yet staged is a pair that no test expects, so a callback that never runs cannot pass
    // for a result where both values are compared.
    std::pair<bool, bool> result{false, true};
    int calls = 0;
    // The callback writes to locals by reference, which is sound only because the extraction calls
    // it before returning. The count below also catches a second call.
    HotUpdateUtil::DecompressFile(zip, [&](bool extracted, bool staged) {
      ++calls;
      result = {extracted, staged};
    });
    EXPECT_EQ(calls, 1);
    return result;
  }
  test::TempDir dir_;
};

TEST_F(DecompressFileTest, AnArchiveWithAPatchFolderStagesTheNativeLibrary) {
  // The library's place inside the archive depends on the architecture, so the path is built from
  // the platform's constants.
  const std::string lib = std::string("patch/lib/") + Android::kLibraryArch + "/" + Android::kMainLibraryFile;
  test::MakeZip(dir_.File("dev.zip"), {{"patch/", ""}, {lib, "ELF new"}, {"version.txt", "2.0.0"}});
  test::WriteFile(Persistent() + "/" + Android::kRuntimeCacheFolder + "/cache.bin", "old");
  // A library staged earlier and not yet taken up must be replaced by the newer one.
  test::WriteFile(Persistent() + "/patch/" + Android::kMainLibraryFile + ".new", "older staged");
  EXPECT_EQ(Decompress(dir_.File("dev.zip")), std::make_pair(true, true));
  // The library moves from patch/lib/<arch>/ to patch/ with .new added to its name, and the
  // emptied lib folder goes away.
  EXPECT_EQ(test::ReadText(Persistent() + "/patch/" + Android::kMainLibraryFile + ".new"), "ELF new");
  EXPECT_FALSE(fs::exists(Persistent() + "/patch/lib"));
  EXPECT_FALSE(fs::exists(Persistent() + "/" + Android::kRuntimeCacheFolder));

  // Without a patch folder the files are still extracted, but the second result is false: nothing
  // was staged.
  test::MakeZip(dir_.File("plain.zip"), {{"a/b.txt", "b"}});
  EXPECT_EQ(Decompress(dir_.File("plain.zip")), std::make_pair(true, false));
  EXPECT_EQ(test::ReadText(Persistent() + "/a/b.txt"), "b");
}

TEST_F(DecompressFileTest, AFailedEntryDeletesEveryFileOfTheArchive) {
  // The second entry's compressed bytes are damaged: it fails its checksum.
  const std::string zip = dir_.File("bad.zip");
  // The damage goes into the compressed data so that the headers stay readable. A local header has
  // 30 fixed bytes, then the name and the extra field. For dir/two.txt, with 11 characters and no
  // extra field, the flipped byte lies 30 + 11 + 0 + 4 = 45 bytes after the header's start.
  const std::string script =
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
      "z.writestr('one.txt', 'first' * 1000)\n"
      "z.writestr('dir/two.txt', 'second' * 1000)\n"
      "z.writestr('three.txt', 'third' * 1000)\n"
      "z.close()\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "i = z.getinfo('dir/two.txt')\n"
      "at = i.header_offset + 30 + len(i.filename) + len(i.extra) + 4\n"
      "z.close()\n"
      "b = bytearray(open(sys.argv[1], 'rb').read())\n"
      "b[at] ^= 0xff\n"
      "open(sys.argv[1], 'wb').write(b)\n";
  test::WriteFile(dir_.File("make.py"), script);
  ASSERT_EQ(std::system(("python3 '" + dir_.File("make.py") + "' '" + zip + "'").c_str()), 0);
  // A file of the same name from an earlier install. It is deleted as well: the cleanup goes by
  // the archive's names and restores nothing.
  test::WriteFile(Persistent() + "/one.txt", "installed before");
  LogCapture log;
  EXPECT_EQ(Decompress(zip), std::make_pair(false, false));
  // The cleanup covers the entry before the damaged one, the damaged one and the one after it.
  for (const char* name : {"one.txt", "dir/two.txt", "three.txt"}) {
    EXPECT_FALSE(fs::exists(Persistent() + "/" + name)) << name;
    EXPECT_TRUE(log.Contains(std::string("解压失败,删除文件:") + name)) << name;
  }
}

TEST_F(DecompressFileTest, ARefusedArchiveWritesNothing) {
  // The second name climbs two levels from a/, which is one above the persistent folder, where
  // out.txt is looked for below. The harmless entry comes first, so checking names only while
  // extracting would already have written it.
  test::MakeZip(dir_.File("escape.zip"), {{"fine.txt", "1"}, {"a/../../out.txt", "2"}});
  EXPECT_FALSE(Decompress(dir_.File("escape.zip")).first);
  test::MakeZipWithSymlink(dir_.File("link.zip"), "fine.txt", "lnk", "/etc");
  EXPECT_FALSE(Decompress(dir_.File("link.zip")).first);
  // An archive that does not exist is reported through the callback like the other failures; the
  // helper counts that call too.
  EXPECT_FALSE(Decompress(dir_.File("missing.zip")).first);
  EXPECT_TRUE(fs::is_empty(Persistent()));
  EXPECT_FALSE(fs::exists(dir_.File("out.txt")));
}

}  // namespace
}  // namespace corvid
