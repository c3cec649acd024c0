/*
 * Pins down the low-level helpers used while booting: paths, file and version functions, MD5 and
 * JSON conversion. The tests are independent of each other and run no engine; those that touch the
 * disk work in a temporary folder of their own. JSON goes through a small struct with its own pair
 * of conversion functions. Many checks compare exact strings, so message wording, line endings and
 * indentation count as behaviour.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "boot/client_util.h"
#include "boot/json.h"
#include "boot/md5.h"
#include "boot/path_util.h"
#include "boot/startup_error.h"
#include "platform/core/log.h"
#include "support/temp_dir.h"

namespace corvid {
namespace {

namespace fs = std::filesystem;

// With exclusive set, the text is cut at the last dot before the folders are taken off, which
// turns "dir.v2/name" into "dir". A leading dot does not start an extension, so ".hidden" stays
// whole.
TEST(PathUtilTest, FileNamesAndParents) {
  struct Case {
    const char* path;
    bool exclusive;
    const char* want;
  } cases[] = {
      {"Lua/Game/Login.lua.bytes", true, "Login.lua"},
      {"Lua/Game/Login.lua.bytes", false, "Login.lua.bytes"},
      {".hidden", true, ".hidden"},
      {"Base/Prefabs/GameRoot.prefab", true, "GameRoot"},
      {"dir.v2/name", true, "dir"},  // the last dot of the whole path, as designed
      {"plain", true, "plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(PathUtil::GetFileName(c.path, c.exclusive), c.want) << c.path;

  EXPECT_EQ(PathUtil::GetParentPath("a/b/c", 0), "a/b/c");
  EXPECT_EQ(PathUtil::GetParentPath("a/b/c", 1), "a/b");
  EXPECT_EQ(PathUtil::GetParentPath("a/b/c", 2), "a");
  LogCapture log;
  // Each level removes one component. Two levels leave "a", which has no separator to cut at, so a
  // third gives an empty result and a log message.
  EXPECT_EQ(PathUtil::GetParentPath("a/b/c", 3), "");
  EXPECT_TRUE(log.Contains("can't get parent path, path=a/b/c, level=3"));

  EXPECT_EQ(PathUtil::Combine("a", "b"), "a/b");
  EXPECT_EQ(PathUtil::Normalize("a\\b\\c"), "a/b/c");
  EXPECT_EQ(PathUtil::GetRelativePath("/root", "/root/x/y.txt"), "x/y.txt");
  EXPECT_EQ(PathUtil::GetRelativePath("/root", "/other/y"), std::nullopt);
  EXPECT_EQ(PathUtil::GetRelativePath("", "/root"), std::nullopt);
}

TEST(PathUtilTest, PatternsFoldersAndCopies) {
  EXPECT_TRUE(PathUtil::MatchPattern("a.lua.bytes", "*.bytes"));
  EXPECT_TRUE(PathUtil::MatchPattern("ab", "a?"));
  EXPECT_FALSE(PathUtil::MatchPattern("a.txt", "*.bytes"));
  EXPECT_TRUE(PathUtil::MatchPattern("", "*"));

  test::TempDir dir;
  const std::string src = dir.File("src"), dst = dir.File("out/deep/dst");
  PathUtil::CreateDirectoryRecursively(src + "/x/y");
  ClientUtil::WriteFile(src + "/a.txt", "A");
  ClientUtil::WriteFile(src + "/x/y/b.txt", "B");
  ClientUtil::WriteFile(src + "/x/c.bin", "C");
  EXPECT_EQ(PathUtil::GetFiles(src, "*.txt", SearchOption::AllDirectories),
            (std::vector<std::string>{src + "/a.txt", src + "/x/y/b.txt"}));
  EXPECT_EQ(PathUtil::GetFiles(src, "*.txt"), (std::vector<std::string>{src + "/a.txt"}));
  EXPECT_EQ(PathUtil::GetDirectories(src, "*", SearchOption::AllDirectories),
            (std::vector<std::string>{src + "/x", src + "/x/y"}));
  // Descends into subfolders without a search option, keeps the layout below the source and
  // creates the target's missing folders.
  EXPECT_TRUE(PathUtil::CopyFiles(src, dst, "*.txt"));
  EXPECT_EQ(ClientUtil::ReadFile(dst + "/x/y/b.txt"), "B\n");
  EXPECT_FALSE(fs::exists(dst + "/x/c.bin"));
  EXPECT_TRUE(PathUtil::CopyFiles(src + "/", dst + "2", "*.bin"));  // a trailing separator on the source
  EXPECT_EQ(ClientUtil::ReadFile(dst + "2/x/c.bin"), "C\n");

  // The flag decides about existing contents: false leaves them alone, true empties the folder but
  // keeps the folder itself.
  PathUtil::CheckAndCreateDirectory(src, false);
  EXPECT_TRUE(fs::exists(src + "/a.txt"));
  PathUtil::CheckAndCreateDirectory(src, true);
  EXPECT_TRUE(fs::is_directory(src));
  EXPECT_TRUE(fs::is_empty(src));
}

TEST(Md5Test, LowerCaseDigestsOfBytesTextAndFiles) {
  EXPECT_EQ(Md5::Encode(std::string_view("")), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Md5::Encode(std::string_view("中文")), ClientUtil::Md5("中文"));
  EXPECT_EQ(ClientUtil::Md5("The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6");
  test::TempDir dir;
  const std::string file = dir.File("big.bin");
  {
    // The enclosing scope closes the stream, so the whole file is written before it is hashed.
    std::ofstream out(file, std::ios::binary);
    std::string block(100000, 'x');  // crosses the read block size
    for (int i = 0; i < 3; ++i) out << block;
  }
  EXPECT_EQ(Md5::EncodeFile(file), Md5::Encode(std::string(300000, 'x')));
  EXPECT_EQ(Md5::EncodeFile(dir.File("missing")), std::nullopt);
}

// Parts compare as numbers, so 10 beats 9 where a text comparison would say the opposite. Unequal
// part counts and parts that are not numbers throw, since no order could be given for them.
TEST(ClientUtilTest, CompareVersion) {
  EXPECT_EQ(ClientUtil::CompareVersion("1.10.0", "1.9.0"), 1);
  EXPECT_EQ(ClientUtil::CompareVersion("1.0.2", "1.0.3"), -1);
  EXPECT_EQ(ClientUtil::CompareVersion("2.0.0", "2.0.0"), 0);
  try {
    ClientUtil::CompareVersion("1.0", "1.0.0");
    FAIL();
  } catch (const VersionCompareError& e) {
    EXPECT_STREQ(e.what(), "版本比较异常！版本格式不一致！！ v1:[1.0]  v2:[1.0.0]");
  }
  EXPECT_THROW(ClientUtil::CompareVersion("1.x.0", "1.0.0"), VersionCompareError);
  // 99999999999 exceeds the largest 32-bit integer, 2147483647; it has to throw and not wrap round
  // to another number.
  EXPECT_THROW(ClientUtil::CompareVersion("1.99999999999.0", "1.0.0"), VersionCompareError);
}

TEST(ClientUtilTest, FilesAndVersionFiles) {
  test::TempDir dir;
  const std::string f = dir.File("v.txt");
  EXPECT_FALSE(ClientUtil::CheckFileExist(f));
  EXPECT_EQ(ClientUtil::ReadFile(f), "");
  // Reading back keeps the \r and the blanks and adds a final line break; GetVersionInFile takes
  // the last line and trims it.
  EXPECT_TRUE(ClientUtil::WriteFile(f, "1.0.0\n1.0.1\r\n 1.0.2 "));
  EXPECT_TRUE(ClientUtil::CheckFileExist(f));
  EXPECT_EQ(ClientUtil::ReadFile(f), "1.0.0\n1.0.1\r\n 1.0.2 \n");
  EXPECT_EQ(ClientUtil::GetVersionInFile(f), "1.0.2");
  LogCapture log;
  // WriteFile does not create missing folders: it returns false and logs one error.
  EXPECT_FALSE(ClientUtil::WriteFile(dir.File("no/such/dir/f"), "x"));
  EXPECT_EQ(log.Texts(LogLevel::Error).size(), 1u);
}

struct Sample {
  std::string name;
  int count = 7;
  bool on = true;
  std::vector<std::string> tags;
};
// Found through the type of its argument, so it has to stay in the same namespace as Sample.
// ReadMember leaves the target untouched if the key is absent, which is how count keeps its 7.
void FromJson(JsonView v, Sample& s) {
  ReadMember(v, "name", s.name);
  ReadMember(v, "count", s.count);
  ReadMember(v, "on", s.on);
  ReadMember(v, "tags", s.tags);
}
// Members are saved in the order written here; `on` is not among them, and the expected text below
// has no such member.
void ToJson(JsonWriter& w, const Sample& s) {
  w.StartObject().Key("name").String(s.name).Key("count").Int(s.count).Key("tags");
  ToJson(w, s.tags);
  w.EndObject();
}

TEST(JsonTest, RestoresKeepsDefaultsAndSavesIndentedFourBlanks) {
  const auto s = Json::RestoreFrom<Sample>(R"({"name": "a", "tags": ["x"]})");
  EXPECT_EQ(s.name, "a");
  EXPECT_EQ(s.count, 7);
  EXPECT_TRUE(s.on);
  EXPECT_EQ(Json::SaveTo(s), "{\n    \"name\": \"a\",\n    \"count\": 7,\n    \"tags\": [\n        \"x\"\n    ]\n}");
}

// The two kinds of error have separate types: a syntax error carries a line number, 2 here because
// of the break before "count", and a type error names the member.
TEST(JsonTest, ErrorsNameTheSourceAndWhere) {
  try {
    Json::RestoreFrom<Sample>("{\"name\": \"a\",\n \"count\": }", "game_settings.json");
    FAIL();
  } catch (const JsonParseError& e) {
    EXPECT_NE(std::string(e.what()).find("game_settings.json"), std::string::npos) << e.what();
    EXPECT_EQ(e.line, 2);
  }
  try {
    Json::RestoreFrom<Sample>(R"({"count": "many"})", "x.json");
    FAIL();
  } catch (const JsonTypeError& e) {
    EXPECT_NE(std::string(e.what()).find("x.json: member \"count\""), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace corvid
