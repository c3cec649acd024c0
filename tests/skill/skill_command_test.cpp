// corvid skill check / fmt, run as the program a user runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/corvid_command.h"

namespace {

namespace fs = std::filesystem;
namespace test_support = corvid::test_support;

class SkillCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test_support::CorvidBuilt()) << test_support::CorvidPath() << " is not built";
    dir_ = fs::temp_directory_path() / ("corvid_skill_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  std::string File(const std::string& name, const std::string& text) {
    fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  test_support::CommandResult Run(const std::string& args) { return test_support::RunCorvid("skill " + args); }
  fs::path dir_;
};

TEST_F(SkillCommandTest, FmtOfAnEmptyObject) {
  test_support::CommandResult r = Run(File("empty.json", "{}"));
  EXPECT_EQ(r.status, 2);  // no subcommand
  r = Run("fmt " + File("empty.json", "{}"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "{\n"
            "  \"SkillOwnerPrefab\": \"\",\n"
            "  \"SkillPreviewTime\": 5.0,\n"
            "  \"AttackMinDistance\": 0.0,\n"
            "  \"AttackMaxDistance\": 600.0,\n"
            "  \"Events\": [],\n"
            "  \"SelectTargetType\": 0\n"
            "}\n");
  // The formatted form formats to itself.
  EXPECT_EQ(Run("fmt " + File("again.json", r.out)).out, r.out);
}

TEST_F(SkillCommandTest, CheckReportsEachFile) {
  std::string good = File("good.json", R"({"Events":[{"CurationType":"StiffEvent","Duration":1}]})");
  std::string bad = File("bad.json", R"({"Events":[{"CurationType":"StiffEvent","Duration":"long"}]})");
  std::string broken = File("broken.json", "{\"Events\": [");
  test_support::CommandResult r = Run("check " + good);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, good + ": ok\n");
  r = Run("check " + good + " " + bad + " " + broken + " " + (dir_ / "none.json").string() + " " + dir_.string());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(good + ": ok\n"), std::string::npos);
  EXPECT_NE(r.out.find(bad + ": Events[0].Duration: expected a number, found a string\n"), std::string::npos);
  EXPECT_NE(r.out.find(broken + ": JSON parse error at line 1"), std::string::npos);
  EXPECT_NE(r.out.find("none.json: cannot read the file\n"), std::string::npos);
  EXPECT_NE(r.out.find(dir_.string() + ": cannot read the file: it is a directory\n"), std::string::npos);
}

}  // namespace
