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
  // Elements the reader passes over (no type, or an empty one) are warnings; the file still passes.
  const std::string skipped = File("skipped.json", R"({"Events":[{"Time":1},{"CurationType":"","Time":2},{"CurationType":"StiffEvent"}]})");
  r = Run("check " + skipped);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, skipped + ": ok\n");
  EXPECT_NE(r.err.find(skipped + ": warning: Events[0] has no CurationType; it is skipped"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(skipped + ": warning: Events[1] has no CurationType; it is skipped"), std::string::npos);
  EXPECT_EQ(r.err.find("Events[2]"), std::string::npos);
}

}  // namespace

namespace {

// The display of one animation event as the design's example writes it.
constexpr const char* kExample =
    R"({"SkillOwnerPrefab": null, "SkillPreviewTime": 3.0, "AttackMinDistance": 0.0, "AttackMaxDistance": 0.0, )"
    R"("Events": [{"AnimatorName": "", "AnimationName": "hit", "Duration": 0.8, "CurationType": "PlayAnimationEvent", )"
    R"("Name": null, "Time": 0.1, "Enable": true, "Condition": {"conditions": []}}], "SelectTargetType": 0})";

TEST_F(SkillCommandTest, EditMakesUndoableChanges) {
  std::string file = File("example.json", kExample);
  const std::string formatted = Run("fmt " + file).out;
  test_support::CommandResult r = Run("edit " + file + " --set Events[0].Time=0.5 --undo 1");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, formatted);

  r = Run("edit " + file + " --set Events[0].Time=0.5");
  EXPECT_EQ(r.status, 0);
  std::string expected = formatted;
  expected.replace(expected.find("\"Time\": 0.1"), 11, "\"Time\": 0.5");
  EXPECT_EQ(r.out, expected);
  EXPECT_NE(r.err.find("Set refObj(Skill.PlayAnimationEvent) Property(Time) Command | excuteValue == 0.5 | "
                       "undoValue = 0.1\n"),
            std::string::npos);

  // A copy after the event, moved; the original removed; written to a file.
  std::string out = (dir_ / "out.json").string();
  r = Run("edit " + file + " --insert-copy 0 --move Events[1]=1 --set Events[1].AnimationName=swing --remove 0 --out " +
          out);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  test_support::CommandResult check = Run("fmt " + out);
  // The clone starts where the source ends (0.9), then moves by 1.
  EXPECT_NE(check.out.find("\"Time\": 1.9"), std::string::npos);
  EXPECT_NE(check.out.find("\"AnimationName\": \"swing\""), std::string::npos);
  EXPECT_EQ(check.out.find("\"AnimationName\": \"hit\""), std::string::npos);
}

TEST_F(SkillCommandTest, EditRefusesBadChangesAndWritesNothing) {
  std::string file = File("example.json", kExample);
  std::string out = (dir_ / "never.json").string();
  const struct {
    std::string args;
    std::string message;
  } cases[] = {
      {"--set Events[0].Nope=1", "Events[0].Nope: PlayAnimationEvent has no member Nope"},
      {"--set Events[3].Time=1", "Events[3].Time: Events has 1 elements"},
      {"--set Events[0].Duration=long", "Events[0].Duration: expected a number, found \"long\""},
      {"--set SelectTargetType=Sideways", "SelectTargetType: expected a value of TargetType, found \"Sideways\""},
      {"--set Events[0].Time=0.5 --remove 4", "4: the display has 1 events"},
      {"--set Events[0].Time=0.5 --undo 2", "--undo 2: 1 changes were made"},
  };
  for (const auto& c : cases) {
    test_support::CommandResult r = Run("edit " + file + " " + c.args + " --out " + out);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_NE(r.err.find("corvid skill edit: " + c.message + "\n"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out)) << c.args;
  }
}

}  // namespace
