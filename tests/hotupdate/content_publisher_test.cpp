/*
 * Builds small release folders on disk, publishes them with ContentPublisher and reads the
 * resulting server folder back. The fixture keeps the releases in one temporary folder and the
 * output, startup files and hotfix scripts in another, because publishing refuses folders that
 * overlap. A test writes its versions with Release, adjusts what Options returns, publishes, and
 * then compares files, archive entries or whole trees. The releases must be complete before
 * Publish is called, since it reads them from disk. Refused input is expected as a PublishError
 * that names the cause, with no server folder created.
 */
#include "devtools/content_publisher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>

#include "boot/md5.h"
#include "hotupdate/binary_delta.h"
#include "hotupdate/hot_update_util.h"
#include "platform/io/zip_archive.h"
#include "support/temp_dir.h"
#include "platform/data/json_document.h"

namespace corvid {
namespace {

namespace fs = std::filesystem;
using HotUpdate::ContentPublisher;
using HotUpdate::PublishError;
using HotUpdate::PublishOptions;
using test::ReadText;
using test::TempDir;
using test::WriteFile;

// The generator's sequence is fixed by the C++ standard, so one size and seed give the same bytes
// on every run. Tests rely on this both ways: the same seed stands for an unchanged bundle,
// another seed for a changed one. Such bytes hardly compress.
std::string Noise(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

// Every file under `dir`, by its "/"-separated relative path.
std::map<std::string, std::string> Tree(const std::string& dir) {
  // Relative paths as keys make trees in different places comparable with a plain ==. Empty
  // folders and file times are not part of the result.
  std::map<std::string, std::string> out;
  for (auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) out[fs::relative(e.path(), dir).generic_string()] = ReadText(e.path().string());
  return out;
}

std::vector<std::string> EntryNames(const std::string& archive) {
  // An archive that cannot be opened becomes null here: the expectation below records the failure,
  // the loop is skipped and the caller gets an empty list.
  auto zip = ZipArchive::OpenFile(archive, false, true).value_or(nullptr);
  EXPECT_TRUE(zip) << archive;
  std::vector<std::string> names;
  // Names come in the archive's own order and are not sorted, so the comparisons in the tests also
  // pin the order of entries.
  for (int64_t i = 0; zip && i < zip->Count(); ++i) names.push_back(zip->NameAt(i));
  return names;
}

// Every release made by the fixture gets this same manifest. Being unchanged from one version to
// the next, it does not appear in the patches.
constexpr const char* kManifest = R"({"bundles": [], "assets": {}})";

class Publish : public ::testing::Test {
 public:
  // Adds to the version's folder without clearing it first, so a test that reuses a version has to
  // remove the old files itself. The manifest is written first, and an entry of the same name in
  // files would replace it.
  void Release(const std::string& version, const std::map<std::string, std::string>& files) {
    WriteFile(rel_.File(version + "/assets_manifest.json"), kManifest);
    for (const auto& [name, content] : files) WriteFile(rel_.File(version + "/" + name), content);
  }
  PublishOptions Options() {
    PublishOptions o;
    o.releases = rel_.Path();
    o.url = "http://127.0.0.1:8080/game/";
    // The srv folder does not exist yet: the publisher creates it, which lets the refusal test
    // take its absence as proof that nothing was written.
    o.out = out_.File("srv");
    o.threads = 2;
    return o;
  }
  std::string Served(const std::string& rel) { return ReadText(out_.File("srv/" + rel)); }

  // The test framework builds a new fixture for each test, so both folders start empty every time.
  TempDir rel_, out_;
};

TEST_F(Publish, VersionListPatchesChecksumsAndConfiguration) {
  const std::string bundle = Noise(300000, 1);
  // 1.0.10 sorts after 1.0.9 as a version, before it as text.
  Release("1.0.2", {{"Lua64/main.lua.bytes", "print(1)"}, {"Bundle/ui.ab", bundle}, {"Lua64/old.lua.bytes", "x"}});
  Release("1.0.9", {{"Lua64/main.lua.bytes", "print(2)"}, {"Bundle/ui.ab", bundle}, {"Lua64/old.lua.bytes", "x"}});
  std::string changed = bundle;
  // Flips the lowest bit of one byte. A comparison by size alone would leave the bundle out of the
  // second patch.
  changed[150000] ^= 1;  // same size, other content
  Release("1.0.10", {{"Lua64/main.lua.bytes", "print(2)"}, {"Bundle/ui.ab", changed}, {"Bundle/new.ab", "new"}});
  WriteFile(out_.File("startup.json"),
            R"({"force_download_version": "1.0.1", "nowifi_auto_download_size": 1024,
                "download_patch_dirs": ["http://127.0.0.1:9/mirror"], "announcement_file": "a.txt"})");
  WriteFile(out_.File("fix/Manager/LoginD.lua"), "return 'fixed'");
  auto o = Options();
  // The label adds a second member with the same keys beside "default" in the configuration, and
  // the channel gives that file its name, 7_config.dis.
  o.label = "cn";
  o.channel = "7";
  o.startup = out_.File("startup.json");
  // A hotfix is given as the version, an equals sign and the folder of its scripts. Paths below
  // that folder become the keys in the configuration.
  o.hotfix = {"1.0.10=" + out_.File("fix")};

  const auto result = ContentPublisher::Publish(o);

  EXPECT_EQ(result.versions, (std::vector<std::string>{"1.0.2", "1.0.9", "1.0.10"}));
  EXPECT_EQ(Served("version.txt"), "1.0.2\n1.0.9\n1.0.10\n");
  // A patch leads from one version to the next in version order, so three releases make a chain of
  // two patches.
  const std::string a = "patch/android/patch_fw_1.0.2_1.0.9", b = "patch/android/patch_fw_1.0.9_1.0.10";
  // Between 1.0.2 and 1.0.9 the bundle and old.lua.bytes are the same, which leaves the one
  // changed script.
  EXPECT_EQ(EntryNames(out_.File("srv/" + a + ".zip")), (std::vector<std::string>{"Lua64/main.lua.bytes"}));
  // In the second step the script stays the same, one bundle changed and one is new.
  EXPECT_EQ(EntryNames(out_.File("srv/" + b + ".zip")), (std::vector<std::string>{"Bundle/new.ab", "Bundle/ui.ab"}));
  for (const auto& p : {a, b}) {
    const std::string sum = Served(p + ".txt");
    // An MD5 sum is 16 bytes, written as 32 hex digits.
    EXPECT_EQ(sum.size(), 32u);  // no line end
    EXPECT_EQ(sum, *HotUpdate::HotUpdateUtil::GetFileMD5(out_.File("srv/" + p + ".zip")));
  }
  // 1.0.10 no longer has old.lua.bytes. A patch can add and replace files but not delete them, so
  // the publisher warns about the file that clients will keep.
  ASSERT_EQ(result.warnings.size(), 1u);
  EXPECT_NE(result.warnings[0].find("Lua64/old.lua.bytes"), std::string::npos) << result.warnings[0];

  // The chain applied over the oldest release gives the newest one's files
  // (and keeps what a patch cannot delete).
  fs::copy(rel_.File("1.0.2"), out_.File("client"), fs::copy_options::recursive);
  // The patches are applied oldest first, as each holds just the differences from the version
  // directly before it.
  for (const auto& p : {a, b}) ASSERT_TRUE(HotUpdate::HotUpdateUtil::DecompressNow(out_.File("srv/" + p + ".zip"), out_.File("client")));
  auto expected = Tree(rel_.File("1.0.10"));
  expected["Lua64/old.lua.bytes"] = "x";
  EXPECT_EQ(Tree(out_.File("client")), expected);

  const auto config = JsonDocument::Parse(Served("7_config.dis"));
  for (const char* member : {"default", "cn"}) {
    JsonView s = config.Root()[member];
    ASSERT_TRUE(s.IsObject()) << member;
    EXPECT_EQ(s["download_version_url"].GetString(), "http://127.0.0.1:8080/game/version.txt");
    EXPECT_EQ(s["download_patch_dir"].GetString(), "http://127.0.0.1:8080/game/patch");
    // This key and the next two come from the startup file and arrive in both members with their
    // types kept: the size is still a number and the fallback addresses still a list.
    EXPECT_EQ(s["force_download_version"].GetString(), "1.0.1");
    EXPECT_EQ(s["nowifi_auto_download_size"].GetInt(), 1024);
    EXPECT_EQ(s["download_patch_dirs"][size_t{0}].GetString(), "http://127.0.0.1:9/mirror");
    JsonView fix = s["hotfix_scripts"]["1.0.10"];
    EXPECT_EQ(fix["URL"]["Manager/LoginD.lua"].GetString(), "http://127.0.0.1:8080/game/hotfix/1.0.10/Manager/LoginD.lua");
    std::string md5 = Md5::Encode(std::string_view("return 'fixed'"));
    // The configuration holds the sum in capital letters. The cast to unsigned char is needed
    // because toupper is undefined for negative character values.
    for (auto& c : md5) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(fix["MD5"]["Manager/LoginD.lua"].GetString(), md5);
  }
  EXPECT_EQ(Served("hotfix/1.0.10/Manager/LoginD.lua"), "return 'fixed'");
  EXPECT_FALSE(fs::exists(out_.File("srv/.corvid-publish-" + std::to_string(::getpid()))));  // staging is gone

  // A killed publish's staging folder (of a process that is gone) goes with the next publish.
  WriteFile(out_.File("srv/.corvid-publish-999999999/version.txt"), "half");
  // Linux process ids stay far below the number in that folder's name, so the publisher finds no
  // such process and may clear the folder away.
  ContentPublisher::Publish(o);
  EXPECT_FALSE(fs::exists(out_.File("srv/.corvid-publish-999999999")));
}

TEST_F(Publish, ArchivesAreReproducibleAndAnotherReleaseLeavesThemAlone) {
  Release("1.0.1", {{"Lua64/a.lua.bytes", "a1"}, {"Bundle/b.ab", Noise(50000, 2)}});
  Release("1.0.2", {{"Lua64/a.lua.bytes", "a2"}, {"Bundle/b.ab", Noise(50000, 3)}});
  ContentPublisher::Publish(Options());
  const auto first = Tree(out_.File("srv"));
  // Kept so that a file rewritten with equal bytes can be told from one that was not touched.
  const auto zip_time = fs::last_write_time(out_.File("srv/patch/android/patch_fw_1.0.1_1.0.2.zip"));

  // The same releases elsewhere, copied with new times: the same bytes.
  TempDir copy;
  // The copies get new file times. Zip entries carry times of their own, so equal archives show
  // that these are not taken from the files.
  fs::copy(rel_.Path(), copy.File("rel"), fs::copy_options::recursive);
  auto o = Options();
  o.releases = copy.File("rel");
  o.out = copy.File("srv");
  ContentPublisher::Publish(o);
  EXPECT_EQ(Tree(copy.File("srv")), first);

  // The bundle uses the seed of 1.0.2 again and is therefore identical, so the new patch holds the
  // script alone.
  Release("1.0.3", {{"Lua64/a.lua.bytes", "a3"}, {"Bundle/b.ab", Noise(50000, 3)}});
  const auto result = ContentPublisher::Publish(Options());
  auto now = Tree(out_.File("srv"));
  for (const char* kept : {"patch/android/patch_fw_1.0.1_1.0.2.zip", "patch/android/patch_fw_1.0.1_1.0.2.txt"})
    EXPECT_EQ(now[kept], first.at(kept)) << kept;
  EXPECT_EQ(fs::last_write_time(out_.File("srv/patch/android/patch_fw_1.0.1_1.0.2.zip")), zip_time);
  EXPECT_EQ(EntryNames(out_.File("srv/patch/android/patch_fw_1.0.2_1.0.3.zip")), std::vector<std::string>{"Lua64/a.lua.bytes"});
  std::vector<std::string> unchanged;
  for (const auto& f : result.files)
    if (f.unchanged) unchanged.push_back(f.path);
  // The version list is not among the unchanged files because it gained a line, while the
  // configuration names no release here and stays as it was.
  EXPECT_EQ(unchanged, (std::vector<std::string>{"patch/android/patch_fw_1.0.1_1.0.2.zip",
                                                 "patch/android/patch_fw_1.0.1_1.0.2.txt", "1_config.dis"}));
}

// Covers three kinds of entry: empty, well compressible and incompressible. Each has to come back
// from the archive with its content intact.
TEST(PublishArchive, StreamedAndStoredEntriesReadBack) {
  TempDir dir;
  const std::string text(3 << 20, 'x');  // deflates well
  const std::string noise = Noise(2 << 20, 4);  // does not: stored
  WriteFile(dir.File("in/text"), text);
  WriteFile(dir.File("in/noise"), noise);
  WriteFile(dir.File("in/empty"), "");
  const std::vector<std::pair<std::string, std::string>> files = {
      {"a/empty", dir.File("in/empty")}, {"a/noise", dir.File("in/noise")}, {"b/text", dir.File("in/text")}};
  // With 0 as the threshold even small entries count as above it, while the second value is the
  // publisher's own setting.
  for (uint64_t stream_above : {uint64_t{0}, ContentPublisher::kStreamAbove}) {
    const std::string zip = dir.File("out" + std::to_string(stream_above) + ".zip");
    // The result counts the bytes of the input files, not of the archive: 3 MiB and 2 MiB, thus
    // 5242880.
    EXPECT_EQ(ContentPublisher::WriteArchive(zip, files, 2, stream_above), static_cast<int64_t>(text.size() + noise.size()));
    auto opened = ZipArchive::OpenFile(zip, false, true);
    ASSERT_TRUE(opened) << opened.error();
    auto& archive = *opened;
    ASSERT_EQ(archive->Count(), 3);
    // Entries keep the order of the list, so index 2 is the text. Its size in the archive must be
    // under a hundredth of 3145728 bytes.
    EXPECT_LT(archive->Stat(2)->size, static_cast<int64_t>(text.size()) / 100);
    // The noise takes up exactly its own length, so it was stored as it is and did not grow
    // through a failed attempt at compression.
    EXPECT_EQ(archive->Stat(1)->size, static_cast<int64_t>(noise.size()));
    const std::string to = dir.File("x" + std::to_string(stream_above));
    ASSERT_EQ(HotUpdate::HotUpdateUtil::DecompressNow(zip, to).error(), "");
    EXPECT_EQ(ReadText(to + "/b/text"), text);
    EXPECT_EQ(ReadText(to + "/a/noise"), noise);
    EXPECT_TRUE(fs::exists(to + "/a/empty"));
  }
  // Both ways of writing must give the same bytes. Otherwise a change of the threshold would alter
  // archives that have already been published.
  EXPECT_EQ(ReadText(dir.File("out0.zip")), ReadText(dir.File("out" + std::to_string(ContentPublisher::kStreamAbove) + ".zip")));
}

TEST_F(Publish, BadInputIsRefusedNamingTheCauseAndWritesNothing) {
  // Each row spoils one thing in an otherwise good setup, either in the folders through the
  // fixture or in the options. The expected text is searched for in the message and has to point
  // the operator to the cause.
  struct Case {
    const char* what;
    std::function<void(Publish&, PublishOptions&)> make;
    const char* expect;  // in the message
  };
  // Some rows differ from valid input in a small way: 1.00.2 is the same version as 1.0.2 once
  // read as numbers, and 1.1 has two parts where the other releases have three. Rows with a
  // startup file set the option and write the file in one expression.
  const Case cases[] = {
      {"a folder that is no version", [](Publish& t, PublishOptions&) { t.Release("1.0.x", {}); }, "1.0.x"},
      {"two folders of one version", [](Publish& t, PublishOptions&) { t.Release("1.00.2", {}); }, "1.00.2"},
      {"versions of two formats", [](Publish& t, PublishOptions&) { t.Release("1.1", {}); }, "1.1"},
      {"a missing manifest",
       [](Publish& t, PublishOptions&) { WriteFile(t.rel_.File("1.0.3/Lua64/a.lua.bytes"), "a"); },
       "1.0.3/assets_manifest.json"},
      {"a manifest that is no JSON",
       [](Publish& t, PublishOptions&) { WriteFile(t.rel_.File("1.0.2/assets_manifest.json"), "{"); },
       "1.0.2/assets_manifest.json"},
      {"an address that is no http address", [](Publish&, PublishOptions& o) { o.url = "ftp://x"; }, "--url"},
      {"a channel that is no file name", [](Publish&, PublishOptions& o) { o.channel = "../1"; }, "--channel"},
      {"startup keys that are no object",
       [](Publish& t, PublishOptions& o) { WriteFile(o.startup = t.out_.File("s.json"), "[1]"); }, "s.json"},
      {"a startup key that publish writes",
       [](Publish& t, PublishOptions& o) { WriteFile(o.startup = t.out_.File("s.json"), R"({"download_patch_dir": "x"})"); },
       "download_patch_dir"},
      {"a threshold that is no number",
       [](Publish& t, PublishOptions& o) { WriteFile(o.startup = t.out_.File("s.json"), R"({"wifi_auto_download_size": "2 MiB"})"); },
       "wifi_auto_download_size"},
      {"a forced version of another format",
       [](Publish& t, PublishOptions& o) { WriteFile(o.startup = t.out_.File("s.json"), R"({"force_download_version": "2.0"})"); },
       "force_download_version"},
      {"fallback addresses that are no list",
       [](Publish& t, PublishOptions& o) { WriteFile(o.startup = t.out_.File("s.json"), R"({"download_patch_dirs": "http://x"})"); },
       "download_patch_dirs"},
      {"a hotfix for no release",
       [](Publish& t, PublishOptions& o) {
         // The folder and its script are in order, so the unknown version is the one thing to
         // object to.
         WriteFile(t.out_.File("fix/a.lua"), "x");
         o.hotfix = {"9.9.9=" + t.out_.File("fix")};
       },
       "9.9.9"},
      {"a server folder inside the releases", [](Publish& t, PublishOptions& o) { o.out = t.rel_.File("1.0.2/srv"); },
       "overlap"},
      {"an empty hotfix script",
       [](Publish& t, PublishOptions& o) {
         WriteFile(t.out_.File("fix/a.lua"), "");
         o.hotfix = {"1.0.2=" + t.out_.File("fix")};
       },
       "a.lua"},
      {"a file name that is not UTF-8",
       [](Publish& t, PublishOptions&) { WriteFile(t.rel_.File("1.0.2/Lua64/bad\xFF\xFE.lua"), "x"); },
       "1.0.2/Lua64/bad\\xFF\\xFE.lua: the name is not UTF-8"},
      {"a hotfix script name that is not UTF-8",
       [](Publish& t, PublishOptions& o) {
         // The byte FF never occurs in UTF-8. The message has to show it as the four characters
         // \xFF, which keeps the text itself readable.
         WriteFile(t.out_.File("fix/\xFF.lua"), "x");
         o.hotfix = {"1.0.2=" + t.out_.File("fix")};
       },
       "fix/\\xFF.lua: the name is not UTF-8"},
      {"two names that differ only in case",
       [](Publish& t, PublishOptions&) {
         // Two files on a case-sensitive disk, but one and the same on a client whose file system
         // ignores case, where the second would overwrite the first.
         WriteFile(t.rel_.File("1.0.2/Bundle/Hero.ab"), "x");
         WriteFile(t.rel_.File("1.0.2/Bundle/hero.AB"), "y");
       },
       "differ only in case"},
  };
  for (const auto& c : cases) {
    // Both folders are rebuilt for every row, since the row before may have left bad files in
    // either. Release creates the releases folder again by writing into it.
    fs::remove_all(rel_.Path());
    fs::remove_all(out_.Path());
    fs::create_directories(out_.Path());
    Release("1.0.1", {{"a", "1"}});
    Release("1.0.2", {{"a", "2"}});
    auto o = Options();
    // Runs after the good releases and options are in place, so that it can replace parts of them.
    c.make(*this, o);
    try {
      ContentPublisher::Publish(o);
      ADD_FAILURE() << c.what << ": published";
    } catch (const PublishError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expect), std::string::npos) << c.what << ": " << e.what();
    }
    // Checks the folder in the options and not the fixture's usual one, because one row moves it
    // into the releases.
    EXPECT_FALSE(fs::exists(o.out)) << c.what;
  }
}

}  // namespace
}  // namespace corvid

namespace corvid {
namespace {

// Publishes the same two releases with and without deltas and compares the results. The delta
// archive is an addition: the full patch must be written in both cases.
TEST_F(Publish, DeltaArchivesBesideTheFullPatchesOnlyWhereTheyPay) {
  const std::string bundle = Noise(400000, 7);
  std::string changed = bundle;
  // Replaces 64 of 400000 bytes and keeps the length, so a delta of this bundle is tiny beside the
  // bundle itself.
  changed.replace(200000, 64, Noise(64, 8));
  Release("1.0.0", {{"Bundle/ui.ab", bundle}, {"Lua64/main.lua.bytes", "print(1)"}});
  Release("1.0.1", {{"Bundle/ui.ab", changed}, {"Lua64/main.lua.bytes", "print(2)"}, {"Bundle/new.ab", Noise(1000, 9)}});
  // A channel keeps deltas on through its startup file; the key is publish's own, not the client's.
  WriteFile(out_.File("startup.json"), R"({"delta": true, "announcement_file": "a.txt"})");
  auto o = Options();
  o.startup = out_.File("startup.json");
  const auto result = ContentPublisher::Publish(o);
  ASSERT_EQ(result.deltas.size(), 1u);
  const auto& step = result.deltas[0];
  EXPECT_EQ(step.patch, "patch_fw_1.0.0_1.0.1");
  EXPECT_EQ(step.deltas, 1u) << "the bundle";
  // Three files differ between the releases, and each is counted once: one as a delta and two
  // whole.
  EXPECT_EQ(step.whole, 2u) << "the new bundle, and a script too small to gain";
  EXPECT_LT(step.delta_bytes * 4, step.full_bytes) << "at most a quarter of the full patch";

  const std::string full = Served("patch/android/patch_fw_1.0.0_1.0.1.zip");
  // The delta archive has a checksum file of its own, in the same form as the full patch: capital
  // hex digits without a line end.
  std::string md5 = Md5::Encode(Served("patch/android/patch_fw_1.0.0_1.0.1.delta.zip"));
  for (char& c : md5) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(Served("patch/android/patch_fw_1.0.0_1.0.1.delta.txt"), md5);
  auto names = EntryNames(out_.File("srv/patch/android/patch_fw_1.0.0_1.0.1.delta.zip"));
  // The manifest has to be the first entry of the delta archive.
  EXPECT_EQ(names.front(), HotUpdate::BinaryDelta::kManifestName);
  EXPECT_EQ(Served("1_config.dis").find("\"delta\""), std::string::npos);

  // The full patch is what it is without deltas: clients of today's kind are untouched.
  TempDir plain;
  // The options are used again with the same startup path. The file behind it is rewritten below,
  // and the second publish reads it afresh.
  o.out = plain.File("srv");
  WriteFile(out_.File("startup.json"), R"({"announcement_file": "a.txt"})");
  const auto without = ContentPublisher::Publish(o);
  EXPECT_TRUE(without.deltas.empty());
  // Comparing inside EXPECT_TRUE keeps a failure from printing two binary archives of several
  // hundred kilobytes.
  EXPECT_TRUE(ReadText(plain.File("srv/patch/android/patch_fw_1.0.0_1.0.1.zip")) == full);
  EXPECT_FALSE(fs::exists(plain.File("srv/patch/android/patch_fw_1.0.0_1.0.1.delta.zip")));
}

}  // namespace
}  // namespace corvid
