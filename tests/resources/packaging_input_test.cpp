// What `corvid package` and `corvid bundle` take from their input folder:
// links that stay inside it, never a file outside it, and glob patterns that
// cost no more than the pattern times the path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "platform/data/json_document.h"
#include "platform/io/package_file.h"
#include "platform/io/zip_archive.h"
#include "support/corvid_command.h"

namespace corvid::test_support {
namespace {

namespace fs = std::filesystem;

class PackagingInput : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CorvidBuilt()) << CorvidPath() << " is not built";
    root_ = fs::temp_directory_path() / ("corvid-input-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  void Write(const std::string& relative, const std::string& text) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative, std::ios::binary) << text;
  }
  CommandResult Bundle(const std::string& map, const std::string& out = "out", const std::string& more = "") {
    std::ofstream(root_ / "map.json", std::ios::trunc) << map;
    return RunCorvid("bundle --content " + (root_ / "content").string() + " --map " + (root_ / "map.json").string() +
                     " --out " + (root_ / out).string() + more);
  }
  fs::path root_;
};

TEST_F(PackagingInput, LinksInsideTheTreeAreTakenAndLinksOutOfItRefused) {
  Write("s/inner.txt", "inner");
  Write("outside.txt", "secret");
  fs::create_symlink("inner.txt", root_ / "s/link_in");
  const std::string package = (root_ / "p.apk").string();
  CommandResult r = RunCorvid("package --streaming " + (root_ / "s").string() + " --out " + package);
  ASSERT_EQ(r.status, 0) << r.err;
  auto opened = PackageFile::OpenZip(package);
  ASSERT_TRUE(opened) << opened.error();
  const auto& zip = *opened;
  std::vector<std::string> names;
  for (const auto& e : zip->Entries()) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"assets/inner.txt", "assets/link_in"}));
  EXPECT_EQ(zip->ReadEntry("assets/link_in"), "inner");

  for (const fs::path& target : {fs::path("/etc/hostname"), root_ / "outside.txt", fs::path("../outside.txt"),
                                fs::path("missing")}) {
    SCOPED_TRACE(target.string());
    fs::remove(root_ / "s/l");
    fs::create_symlink(target, root_ / "s/l");
    fs::remove(package);
    r = RunCorvid("package --streaming " + (root_ / "s").string() + " --out " + package);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find((root_ / "s/l").string() + " is a link"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(package));

    Write("content/Assets/Media/a.txt", "a");
    fs::remove(root_ / "content/Assets/Media/l");
    fs::create_symlink(target.is_relative() && target != "missing" ? fs::path("../../../outside.txt") : target,
                       root_ / "content/Assets/Media/l");
    r = Bundle(R"({"bundles": [{"name": "x", "assets": ["**"]}]})");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("Assets/Media/l is a link"), std::string::npos) << r.err;
    fs::remove(root_ / "content/Assets/Media/l");
  }
}

// Which bundle each asset lands in, from the manifest written.
std::map<std::string, std::string> Owners(const fs::path& out) {
  std::ifstream in(out / "assets_manifest.json");
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  JsonDocument doc = JsonDocument::Parse(text);
  std::map<std::string, std::string> owners;
  // Each member maps an asset path to a position in "bundles"; the loop turns that position into
  // the bundle's name.
  const JsonView assets = doc.Root()["assets"];
  for (size_t i = 0; i < assets.Size(); ++i)
    owners[std::string(assets.MemberName(i))] =
        std::string(doc.Root()["bundles"][static_cast<size_t>(assets.MemberValue(i).GetInt())]["name"].GetString());
  return owners;
}

TEST_F(PackagingInput, GlobsMatchByFolderAndStayFastOnManyStars) {
  const std::string many = std::string(40, 'z');
  for (const char* file : {"Assets/Media/a.txt", "Assets/Media/sub/b.txt", "Assets/Media/sub/deep/c.lua",
                           "Assets/d/e/y", "Assets/Media/q1.bin"})
    Write(std::string("content/") + file, "x");
  Write("content/Assets/" + many + ".txt", "x");
  // 40 stars before a "y" that the long name lacks: trying every split of
  // every star would not end in any reasonable time.
  const std::string stars(40, '*');
  // The raw string is closed and reopened around the generated stars, giving the pattern
  // "Assets/", 40 stars and "y".
  const CommandResult r = Bundle(
      R"({"bundles": [{"name": "top", "assets": ["Assets/Media/*.txt"]},
                      {"name": "sub", "assets": ["Assets/Media/**/b.???"]},
                      {"name": "lua", "assets": ["**/deep/*.lua"]},
                      {"name": "stars", "assets": ["Assets/)" + stars + R"(y"]},
                      {"name": "one", "assets": ["Assets/Media/q?.bin"]},
                      {"name": "rest", "assets": ["Assets/*.txt"]}]})");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Owners(root_ / "out"), (std::map<std::string, std::string>{
                                       {"Assets/Media/a.txt", "top"},
                                       {"Assets/Media/sub/b.txt", "sub"},
                                       {"Assets/Media/sub/deep/c.lua", "lua"},
                                       {"Assets/d/e/y", "stars"},
                                       {"Assets/Media/q1.bin", "one"},
                                       {"Assets/" + many + ".txt", "rest"},
                                   }));
}

// A name that is not UTF-8 would be written with the UTF-8 flag over other
// bytes, and every reader would fail on the archive: both commands refuse
// it, naming the file, and write nothing.
TEST_F(PackagingInput, FileNamesThatAreNotUtf8AreRefusedNamingTheFile) {
  const std::string bad = "bad\xFF\xFE.txt";
  const std::string shown = "bad\\xFF\\xFE.txt: the name is not UTF-8";
  Write("s/ok.txt", "ok");
  Write("s/" + bad, "x");
  const std::string package = (root_ / "p.apk").string();
  CommandResult r = RunCorvid("package --streaming " + (root_ / "s").string() + " --out " + package);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find((root_ / "s").string() + "/" + shown), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(package));

  Write("content/Assets/ok.txt", "ok");
  Write("content/Assets/" + bad, "x");
  r = Bundle(R"({"bundles": [{"name": "x", "assets": ["**"]}]})");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("content/Assets/" + shown), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(root_ / "out"));
}

// A compiled "x.lua" is the asset "x.lua.bytes": beside a file of that name
// the manifest would hold one asset twice. Refused before a bundle is written.
TEST_F(PackagingInput, TwoAssetsOfOneNameAreRefusedBeforeAnyBundleIsWritten) {
  Write("content/Assets/A/a.txt", "a");
  Write("content/Assets/Lua/x.lua", "return 1");
  Write("content/Assets/Lua/x.lua.bytes", "not compiled");
  const CommandResult r = Bundle(
      R"({"bundles": [{"name": "a", "assets": ["Assets/A/*"]}, {"name": "base_lua64", "assets": ["Assets/Lua/*"]}]})",
      "out", " --lua-bytecode");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("Assets/Lua/x.lua and " + (root_ / "content").string() +
                       "/Assets/Lua/x.lua.bytes: both would be the asset \"Assets/Lua/x.lua.bytes\""),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(root_ / "out")) << "nothing is written";
}

std::map<std::string, std::string> FilesUnder(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    files[fs::relative(e.path(), dir).generic_string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

// LuaJIT hashes strings with a seed of its own in every run: table constants
// came out in varying orders, and a rebuild of an unchanged release made a
// patch. Builds of the same content are the same bytes.
TEST_F(PackagingInput, BytecodeBundlesOfTheSameContentAreTheSameBytes) {
  Write("content/Assets/Lua/t.lua",
        "local t = {alpha = 1, beta = 2, gamma = 3, delta = 4, epsilon = 5, zeta = 6, eta = 7, theta = 8}\n"
        "local function f() return {one = 1, two = 2, three = 3, four = 4, five = 5} end\n"
        "return t, f\n");
  const std::string map = R"({"bundles": [{"name": "base_lua64", "assets": ["Assets/Lua/*"]}]})";
  std::set<std::map<std::string, std::string>> builds;
  for (int i = 0; i < 6; ++i) {
    const std::string out = "out" + std::to_string(i);
    const CommandResult r = Bundle(map, out, " --lua-bytecode");
    ASSERT_EQ(r.status, 0) << r.err;
    builds.insert(FilesUnder(root_ / out));
  }
  ASSERT_EQ(builds.size(), 1u) << "builds differ";
  bool compiled = false;
  for (const auto& [name, bytes] : *builds.begin())
    compiled = compiled || (name != "assets_manifest.json" && bytes.find("Assets/Lua/t.lua.bytes") != std::string::npos);
  EXPECT_TRUE(compiled) << "no bundle holds the compiled script";
}

// The package keeps stored data where devices expect it, as zipalign does:
// every stored entry at a multiple of 4 bytes, native libraries stored at a
// multiple of 16 KiB. unzip reads the padded archive.
TEST_F(PackagingInput, PackageAlignsStoredEntriesAndNativeLibraries) {
  Write("s/a.txt", std::string(61, 'a'));
  Write("s/Bundle/Base/b1", std::string("PK\x03\x04") + std::string(455, 'b'));
  Write("s/Bundle/Base/b2.bundle", std::string(1386, 'c'));
  Write("s/lib/libgame.so", std::string(5001, '\x7f'));
  Write("s/lib/libother.so", std::string(3, 's'));
  Write("s/z.txt", std::string(7, 'z'));
  const std::string package = (root_ / "p.apk").string();
  const CommandResult r = RunCorvid("package --streaming " + (root_ / "s").string() + " --out " + package);
  ASSERT_EQ(r.status, 0) << r.err;
  auto opened = ZipArchive::OpenFile(package, false, true);
  ASSERT_TRUE(opened) << opened.error();
  auto& zip = *opened;
  const std::map<std::string, uint64_t> alignment = {
      {"assets/Bundle/Base/b1", 4}, {"assets/Bundle/Base/b2.bundle", 4},
      {"assets/lib/libgame.so", 16384}, {"assets/lib/libother.so", 16384}};
  for (const auto& [name, align] : alignment) {
    SCOPED_TRACE(name);
    const int64_t index = zip->Locate(name, false);
    ASSERT_GE(index, 0);
    ASSERT_TRUE(zip->Stat(index)->stored);
    const auto offset = zip->DataOffset(index);
    ASSERT_TRUE(offset.has_value());
    EXPECT_EQ(*offset % align, 0u) << *offset;
    auto opened_package = PackageFile::OpenZip(package);
    ASSERT_TRUE(opened_package) << opened_package.error();
    const auto& package_file = *opened_package;
    const auto bytes = zip->ReadAll(index);
    ASSERT_TRUE(bytes.has_value()) << zip->LastError();
    EXPECT_EQ(package_file->ReadEntry(name), std::string(bytes->begin(), bytes->end()));
  }
  EXPECT_NE(r.out.find("2 native libraries stored page-aligned"), std::string::npos) << r.out;
  EXPECT_EQ(std::system(("unzip -tqq " + package).c_str()), 0) << "unzip refuses the padded archive";
}

}  // namespace
}  // namespace corvid::test_support
