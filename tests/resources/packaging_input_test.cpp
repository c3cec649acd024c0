// What `corvid package` and `corvid bundle` take from their input folder:
// links that stay inside it, never a file outside it, and glob patterns that
// cost no more than the pattern times the path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/data/json_document.h"
#include "platform/io/package_file.h"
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
  CommandResult Bundle(const std::string& map) {
    std::ofstream(root_ / "map.json", std::ios::trunc) << map;
    return RunCorvid("bundle --content " + (root_ / "content").string() + " --map " + (root_ / "map.json").string() +
                     " --out " + (root_ / "out").string());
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
  auto zip = PackageFile::OpenZip(package);
  ASSERT_TRUE(zip);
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
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  JsonDocument doc = JsonDocument::Parse(text);
  std::map<std::string, std::string> owners;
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

}  // namespace
}  // namespace corvid::test_support
