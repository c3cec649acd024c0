/*
 * Exercises zip handling from the path rules up to whole archives. Pure string checks come first:
 * which entry names are accepted, where an entry lands on extraction, and what counts as lying
 * under a folder. The fixture then gives each test its own temporary archive path, where archives
 * are created, edited, closed and reopened, so that results come from the stored bytes and not
 * from the writer's memory. The last tests feed in an archive made by another tool, and empty,
 * truncated or corrupted bytes, through both the editable class and the read-only one. Refusals
 * are expected as false or an empty optional, except for deleting a directory, which throws.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "hotupdate/read_only_zip_file.h"
#include "hotupdate/zip_file.h"
#include "support/temp_dir.h"
#include "platform/core/log.h"

namespace corvid {
namespace {

using Cobalt::ZipLib::PathUtil;
using Cobalt::ZipLib::TextEncoding;
using Cobalt::ZipLib::ZipEntryInfo;
using CZip = Cobalt::ZipLib::ZipFile;
namespace fs = std::filesystem;

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }
std::string Text(const std::optional<std::vector<uint8_t>>& b) {
  return b ? std::string(b->begin(), b->end()) : std::string("<none>");
}

// Backslash separates parts just as '/' does, so "a\\..\\b" is refused, yet an accepted "a\\b"
// comes back unconverted. Parts are judged with blanks ignored, which is why "a/ .. /x" fails like
// "a/../x". An empty name passes here, unlike in the directory check.
TEST(ZipPathUtil, NameCheck) {
  struct Case {
    const char* in;
    std::optional<std::string> out;
  };
  const Case cases[] = {
      {"", ""},
      {"a.txt", "a.txt"},
      {"Bundle/x.ab", "Bundle/x.ab"},
      {" a/b ", " a/b "},  // accepted names come back untrimmed
      {"a\\b", "a\\b"},
      {"../x", std::nullopt},
      {"a/../x", std::nullopt},
      {"a/ .. /x", std::nullopt},
      {"a//b", std::nullopt},
      {"/abs", std::nullopt},
      {"a/", std::nullopt},
      {"./a", std::nullopt},
      {"a\\..\\b", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(PathUtil::CheckAndNormalizeFileName(c.in), c.out) << c.in;
}

TEST(ZipPathUtil, DirectoryCheckAndExtractionPath) {
  // The directory form does trim the outer blanks, and the result ends in a single '/' whether the
  // input ended in a slash, a backslash or neither kind of clean ending. Inner backslashes stay:
  // "a\\b\\" gives "a\\b/".
  EXPECT_EQ(PathUtil::CheckAndNormalizePathName("  a/b/ "), "a/b/");
  EXPECT_EQ(PathUtil::CheckAndNormalizePathName("a\\b\\"), "a\\b/");
  EXPECT_EQ(PathUtil::CheckAndNormalizePathName(""), std::nullopt);
  EXPECT_EQ(PathUtil::CheckAndNormalizePathName("a/../b"), std::nullopt);
  EXPECT_EQ(PathUtil::CheckAndNormalizePathName("a//b"), std::nullopt);

  // "." parts are dropped, as unzip extracts them; ".." and empty parts
  // still leave (or would leave) the folder.
  const struct {
    const char* dir;
    const char* name;
    std::optional<std::string> out;
  } cases[] = {
      {"/p", "Lua64/Game/a.lua.bytes", "/p/Lua64/Game/a.lua.bytes"},
      {"/p/", "a\\b", "/p/a/b"},
      {"/p", "./a/./b.txt", "/p/a/b.txt"},
      {"/p", "a/ . /b", "/p/a/b"},
      {"/p", ".\\a", "/p/a"},
      {"/p", "./.", std::nullopt},
      {"/p", "../evil", std::nullopt},
      {"/p", "a/../../evil", std::nullopt},
      {"/p", "./../evil", std::nullopt},
      {"/p", "/etc/passwd", std::nullopt},
      {"/p", "\\evil", std::nullopt},
      {"/p", "a//b", std::nullopt},
      {"/p", "", std::nullopt},
  };
  // Unlike the name check, this one turns backslashes into '/' and tolerates "." parts. "./." is
  // refused because nothing is left to name a file once both parts are dropped, and "a/../../evil"
  // is refused for containing ".." at all.
  for (const auto& c : cases) EXPECT_EQ(PathUtil::ExtractionPath(c.dir, c.name), c.out) << c.name;
}

TEST(ZipPathUtil, IsChildOrSelf) {
  EXPECT_TRUE(CZip::IsChildOrSelf("Bundle", "Bundle"));
  EXPECT_TRUE(CZip::IsChildOrSelf("Bundle", "Bundle/x.ab"));
  EXPECT_TRUE(CZip::IsChildOrSelf("Bundle/", "Bundle/x.ab"));
  EXPECT_TRUE(CZip::IsChildOrSelf("Bundle", "Bundle\\x.ab"));
  // A shared prefix is not enough: after "Bundle" the name must end or go on with a separator.
  EXPECT_FALSE(CZip::IsChildOrSelf("Bundle", "BundleOld/y"));
  EXPECT_FALSE(CZip::IsChildOrSelf("", "a"));
  EXPECT_FALSE(CZip::IsChildOrSelf("a", ""));
}

class ZipFileTest : public ::testing::Test {
 protected:
  test::TempDir dir_;
  // Initialised from dir_, so it must stay declared after it; members are built in declaration
  // order.
  std::string path_ = dir_.File("a.zip");
};

TEST_F(ZipFileTest, WritesReplacesAndDeletesInOneUpdateEach) {
  {
    CZip zip(path_, true);
    ASSERT_TRUE(zip.IsOpen());
    EXPECT_TRUE(fs::exists(path_));  // the new empty archive exists on disk
    EXPECT_EQ(zip.Count(), 0);
    EXPECT_TRUE(zip.WriteFile("Bundle/x.ab", Bytes("xx")));
    EXPECT_TRUE(zip.WriteFile("notes.txt", "héllo", TextEncoding::UTF8));
    std::istringstream in("from a stream");
    EXPECT_TRUE(zip.WriteFile("s.bin", in));
    EXPECT_TRUE(zip.WriteFile("Bundle/x.ab", Bytes("replaced")));  // replace, not a second entry
    EXPECT_TRUE(zip.WriteFile("empty.txt", "", TextEncoding::Unicode));
    EXPECT_FALSE(zip.WriteFile("../escape.txt", Bytes("no")));
    EXPECT_FALSE(zip.WriteFile("a//b", Bytes("no")));
    // Four names remain: "Bundle/x.ab", "notes.txt", "s.bin" and "empty.txt". The second write to
    // "Bundle/x.ab" adds nothing, and neither do the two refused names.
    EXPECT_EQ(zip.Count(), 4);
  }
  {
    // Every edit is on disk without an explicit save; a fresh reader sees it.
    CZip zip(path_, false);
    ASSERT_TRUE(zip.IsOpen());
    EXPECT_EQ(zip.Count(), 4);
    EXPECT_EQ(Text(zip.ReadFile("bundle/X.AB")), "replaced");
    EXPECT_EQ(Text(zip.ReadFile("notes.txt")), "héllo");
    EXPECT_EQ(Text(zip.ReadFile("s.bin")), "from a stream");
    EXPECT_EQ(Text(zip.ReadFile("empty.txt")), "");
    EXPECT_FALSE(zip.DeleteFile("../notes.txt"));
    EXPECT_FALSE(zip.DeleteFile("missing"));
    EXPECT_TRUE(zip.DeleteFile("notes.txt"));
    EXPECT_EQ(zip.Count(), 3);
    EXPECT_FALSE(zip.ExistFile("notes.txt"));
  }
  CZip zip(path_, false);
  EXPECT_EQ(zip.Count(), 3);
  // Deletes index 0 each time because the list shrinks: after two deletions only item 0 is left
  // while i is already 2.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(zip.DeleteFile(zip.Item(0).Name()));
  EXPECT_EQ(zip.Count(), 0);
  EXPECT_TRUE(fs::exists(path_));  // still an (empty) archive, not a vanished file
  CZip again(path_, false);
  EXPECT_TRUE(again.IsOpen());
}

TEST_F(ZipFileTest, LookupsListingAndDirectories) {
  CZip zip(path_, true);
  ASSERT_TRUE(zip.AssureDirectory("a/b/"));
  EXPECT_TRUE(zip.ExistDirectory("a"));
  EXPECT_TRUE(zip.ExistDirectory("a/b"));
  EXPECT_TRUE(zip.GetPathInfo("a/b/")->IsDirectory());
  EXPECT_FALSE(zip.AssureDirectory("a/../b"));
  // Each file holds its own name as content, which the size and export checks below rely on.
  for (auto name : {"Bundle/x.ab", "BundleOld/y", "Bundle/sub/z.ab", "top.txt"})
    ASSERT_TRUE(zip.WriteFile(name, Bytes(name)));
  ASSERT_TRUE(zip.AssureDirectory("Bundle"));

  std::vector<std::string> under;
  zip.ListFile("Bundle", [&](const ZipEntryInfo& e) { under.push_back(e.Name()); });
  // Entries come in the order they were added, so "Bundle/" is last; the folder's own entry is
  // listed too, while "BundleOld/y" is not.
  EXPECT_EQ(under, (std::vector<std::string>{"Bundle/x.ab", "Bundle/sub/z.ab", "Bundle/"}));
  std::vector<std::string> all;
  zip.ListFile(".", [&](const ZipEntryInfo& e) { all.push_back(e.Name()); });
  // Four files, "Bundle/" and "a/b/" make six; the seventh is "a/", created as the parent of
  // "a/b/".
  EXPECT_EQ(all.size(), 7u);
  // The extension is given without its dot, and the filter leaves out the directory entry.
  EXPECT_EQ(zip.ListFile("Bundle", "ab"), (std::vector<std::string>{"Bundle/x.ab", "Bundle/sub/z.ab"}));

  // GetFileInfo is exact; ReadFile and ExportFile ignore case.
  auto info = zip.GetFileInfo("Bundle/x.ab");
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->IsFile());
  EXPECT_FALSE(info->IsDirectory());
  // The content "Bundle/x.ab" is 11 bytes long.
  EXPECT_EQ(info->RawSize(), 11);
  EXPECT_GE(info->Index(), 0);
  EXPECT_FALSE(zip.GetFileInfo("bundle/x.ab"));
  EXPECT_FALSE(zip.ExistFile("a/"));  // a directory is not a file
  std::ostringstream out;
  EXPECT_TRUE(zip.ExportFile("BUNDLE/X.AB", out));
  EXPECT_EQ(out.str(), "Bundle/x.ab");
  std::ostringstream none;
  EXPECT_FALSE(zip.ExportFile("", none));
  EXPECT_FALSE(zip.ExportFile("nope", none));
  EXPECT_FALSE(zip.ExportFile("a/", none));
  EXPECT_FALSE(zip.ReadFile(-1));
  EXPECT_FALSE(zip.ReadFile(1000));
  EXPECT_FALSE(zip.ReadFile("a/../top.txt"));

  // A default-built info stands for no entry, so a false IsFile() does not by itself mean a
  // directory.
  ZipEntryInfo empty;
  EXPECT_FALSE(empty.IsFile());
  EXPECT_FALSE(empty.IsDirectory());
  EXPECT_EQ(empty.RawSize(), -1);

  try {
    zip.DeleteDirectory("a");
    // Reached only if nothing was thrown; without it a silent return would pass the test.
    FAIL();
  } catch (const Cobalt::ZipLib::ZipException& e) {
    EXPECT_STREQ(e.what(), "Zip文件夹不支持删除目录操作。");
  }
}

TEST_F(ZipFileTest, ReadsArchivesOfTheZipTool) {
  // An archive made by Info-ZIP, read from a file, from bytes and through the read-only facade.
  const std::string src = dir_.File("src");
  fs::create_directories(src + "/Lua64/Game");
  test::WriteFile(src + "/Lua64/Game/a.lua.bytes", "print(1)");
  // A long run of one byte is deflated by the tool, so reading it back tests real decompression
  // and not just a copy of stored bytes.
  test::WriteFile(src + "/Manifest.json", std::string(100000, 'm'));
  // Needs the zip command on the PATH. With -r it stores entries for the folders as well as the
  // files.
  ASSERT_EQ(std::system(("cd " + src + " && zip -q -r " + path_ + " Lua64 Manifest.json").c_str()), 0);

  CZip zip(path_, false);
  ASSERT_TRUE(zip.IsOpen());
  EXPECT_EQ(zip.Name(), path_);
  EXPECT_TRUE(zip.ExistDirectory("Lua64/Game"));
  EXPECT_EQ(Text(zip.ReadFile("lua64/game/A.LUA.BYTES")), "print(1)");

  std::ifstream in(path_, std::ios::binary);
  ZipLib::ZipFile ro(in);
  ASSERT_TRUE(ro.IsOpen());
  EXPECT_EQ(Text(ro.ReadFile("manifest.JSON")), std::string(100000, 'm'));
  EXPECT_FALSE(ro.ReadFile(""));
  EXPECT_FALSE(ro.ReadFile(-1));
  EXPECT_FALSE(ro.ReadFile("nope"));
  ro.Dispose();
  // The same entry was readable before Dispose, in yet another letter case, so the failure here
  // comes from disposing and not from the name.
  EXPECT_FALSE(ro.ReadFile("manifest.json"));

  // In memory, edits rewrite the buffer and stay readable.
  CZip mem(test::ReadFile(path_));
  ASSERT_TRUE(mem.IsOpen());
  EXPECT_TRUE(mem.WriteFile("new.txt", Bytes("n")));
  EXPECT_EQ(Text(mem.ReadFile("NEW.txt")), "n");
  EXPECT_EQ(Text(mem.ReadFile("Lua64/Game/a.lua.bytes")), "print(1)");
}

TEST_F(ZipFileTest, BadArchivesReportFailure) {
  LogCapture log;
  const std::string good = dir_.File("good.zip");
  {
    CZip zip(good, true);
    std::vector<uint8_t> noise(50000);
    uint32_t x = 12345;
    // A fixed seed gives the same bytes on each run, and the top byte is taken because the low
    // bits of such a generator repeat quickly. Noise hardly compresses, so the entry data stays
    // near 50000 bytes: cutting the archive in half then loses the directory at its end, and the
    // damage further down lands inside the data.
    for (auto& b : noise) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    ASSERT_TRUE(zip.WriteFile("data.bin", noise));
  }
  auto bytes = test::ReadFile(good);
  std::vector<std::vector<uint8_t>> bad = {
      {},
      Bytes("not a zip at all"),
      std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2),  // truncated
  };
  for (const auto& b : bad) {
    CZip zip(b);
    EXPECT_FALSE(zip.IsOpen());
    EXPECT_EQ(zip.Count(), 0);
    EXPECT_FALSE(zip.ReadFile("data.bin"));
    // An archive that did not open refuses writes as well; it is not treated as a new empty one.
    EXPECT_FALSE(zip.WriteFile("x", Bytes("x")));
    ZipLib::ZipFile ro(b);
    EXPECT_FALSE(ro.IsOpen());
    EXPECT_FALSE(ro.ReadFile(0));
  }
  EXPECT_TRUE(log.Contains("ZipFile: cannot open"));
  EXPECT_FALSE(CZip(dir_.File("missing.zip"), false).IsOpen());

  // Damaged entry data behind an intact directory: the read fails, nothing crashes.
  auto damaged = bytes;
  // A local header takes 30 bytes plus the 8 of "data.bin", so offset 40 lies just past the name.
  // Stopping at 200 leaves the directory at the end untouched, which is why the archive still
  // opens.
  for (size_t i = 40; i < 200 && i < damaged.size(); ++i) damaged[i] ^= 0x5A;
  CZip zip(damaged);
  ASSERT_TRUE(zip.IsOpen());
  EXPECT_FALSE(zip.ReadFile("data.bin"));
  std::ostringstream out;
  EXPECT_FALSE(zip.ExportFile("data.bin", out));
}

}  // namespace
}  // namespace corvid
