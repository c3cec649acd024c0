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

// Times on the timeline are finite numbers of seconds; the strings that stand
// for the others in a float member are refused there.
TEST_F(SkillCommandTest, CheckRefusesTimesThatAreNoFiniteNumber) {
  const struct {
    std::string event;
    std::string error;  // empty: the file passes
  } cases[] = {
      {R"("Time": "Infinity")", "Events[0].Time: a time is a finite number of seconds, not \"Infinity\""},
      {R"("Time": "-Infinity")", "Events[0].Time: a time is a finite number of seconds, not \"-Infinity\""},
      {R"("Time": "NaN")", "Events[0].Time: a time is a finite number of seconds, not \"NaN\""},
      {R"("Time": 0.5, "Duration": "Infinity")", "Events[0].Duration: a time is a finite number of seconds, not \"Infinity\""},
      {R"("Time": 1e39)", "Events[0].Time: number 1e39 is out of range for a float"},
      {R"("Time": 0.5, "Duration": 2)", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event);
    const std::string file = File("time.json", R"({"Events":[{"CurationType":"StiffEvent", )" + c.event + "}]}");
    const test_support::CommandResult r = Run("check " + file);
    EXPECT_EQ(r.out, file + ": " + (c.error.empty() ? "ok" : c.error) + "\n");
    EXPECT_EQ(r.status, c.error.empty() ? 0 : 1);
  }
}

// A runaway file once cost five times its size to check and ten to play:
// past the bound it is refused before it is read, however it comes.
TEST_F(SkillCommandTest, AFilePastTheBoundIsRefusedUnreadByEverySubcommand) {
  const std::string big = File("big.json", "{}");
  fs::resize_file(big, (size_t{32} << 20) + 1);  // sparse: only a reader that reads it pays
  const std::string refusal = ": 33554433 bytes; a skill display holds at most 33554432 (32 MiB)\n";
  test_support::CommandResult r = Run("check " + big);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, big + refusal);
  for (const char* sub : {"fmt ", "play ", "edit "}) {
    r = Run(sub + big + (std::string(sub) == "edit " ? " --move 0=1" : ""));
    EXPECT_EQ(r.status, 1) << sub;
    EXPECT_NE(r.err.find(big + refusal), std::string::npos) << sub << r.err;
  }
  r = Run("check - < " + big);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "-: more than 33554432 bytes; a skill display holds at most 33554432 (32 MiB)\n");
}

}  // namespace

namespace {

// The display of one animation event in the form the editor writes.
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

// Paths are written as the file writes its keys ("rect.X"); the reflection's
// names ("rect.x") are taken too. A value that the setter does not keep as
// asked is reported as changed, not as set.
TEST_F(SkillCommandTest, EditPathsUseTheFilesKeysAndReportWhatTheSetterChanged) {
  const std::string file = File("attack.json", R"({"Events": [{"CurationType": "AttackCircleEvent", "Time": 0.3,
      "areaType": 3, "rect": {"type": "Vector2", "X": 1.0, "Y": 1.0}},
      {"CurationType": "PlayAnimationEvent", "Time": 0.5, "Duration": 0.5}]})");
  struct Case {
    std::string args, field, written, told;
  } cases[] = {
      {"--set Events[0].rect.X=3", "\"X\": ", "\"X\": 3.0", "Field(x) Command | excuteValue == 3"},
      {"--set Events[0].rect.y=2.5", "\"Y\": ", "\"Y\": 2.5", "Field(y) Command | excuteValue == 2.5"},
      {"--set Events[0].Radius=4", "\"radius\": ", "\"radius\": 4.0", "Field(radius) Command | excuteValue == 4"},
      {"--set Events[1].Time=-1", "\"Time\": 0.0", "\"Time\": 0.0",
       "Events[1].Time: -1 was asked, the setter kept 0 (changed)"},
      {"--move 1=-2", "\"Time\": 0.0", "\"Time\": 0.0",
       "1: a move by -2 s was asked (to -1.5 s), the timeline kept it at 0 s (changed)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    test_support::CommandResult r = Run("edit " + file + " " + c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(c.written), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.told), std::string::npos) << r.err;
  }
  // A change kept as asked is described as set, with no word of a change.
  test_support::CommandResult r = Run("edit " + file + " --set Events[1].Time=0.25");
  EXPECT_EQ(r.err.find("(changed)"), std::string::npos) << r.err;
  // Undo puts a component back.
  r = Run("edit " + file + " --set Events[0].rect.X=3 --undo 1");
  EXPECT_NE(r.out.find("\"X\": 1.0"), std::string::npos) << r.out;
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
      // A time is a finite number; 1e308 seconds is none as a float.
      {"--move 0=1e308", "0: a move by 1e308 s leaves the event at no finite time"},
      {"--set Events[0].Time=3e38 --move 0=3e38", "0: a move by 3e38 s leaves the event at no finite time"},
      {"--move 0=inf", "0: expected seconds, found \"inf\""},
  };
  for (const auto& c : cases) {
    test_support::CommandResult r = Run("edit " + file + " " + c.args + " --out " + out);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_NE(r.err.find("corvid skill edit: " + c.message + "\n"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out)) << c.args;
  }
}

}  // namespace

// The demo skill: a 90-degree sector about the owner aimed at the nearest
// enemy (enemy1, straight ahead) with a knock-back, then a directional bullet
// straight back that may hit two.
class SkillPlayTest : public SkillCommandTest {
 protected:
  std::string demo_ = std::string(CORVID_SOURCE_DIR) + "/examples/demo/Content/Assets/Media/Skills/demo_skill.json";
  std::string content_ = std::string(CORVID_SOURCE_DIR) + "/examples/demo/Content";
  static std::vector<std::string> Lines(const std::string& text, const std::string& kind) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      std::string line = text.substr(start, end - start);
      if (line.find("\"kind\":\"" + kind + "\"") != std::string::npos) out.push_back(line);
    }
    return out;
  }
  static std::string Field(const std::string& line, const std::string& key) {
    size_t at = line.find("\"" + key + "\":");
    if (at == std::string::npos) return {};
    at += key.size() + 3;
    size_t end = line[at] == '"' ? line.find('"', at + 1) + 1 : line.find_first_of(",}", at);
    return line.substr(at, end - at);
  }
};

TEST_F(SkillPlayTest, TheDemoHitsWhatTheRulesSayAndDrawsIt) {
  const std::string svg = (dir_ / "demo.svg").string();
  auto r = Run("play " + demo_ + " --content " + content_ + " --enemies 8 --layout ring --seed 3 --trace - --svg " +
               svg + " --check");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> hits;
  for (const std::string& line : Lines(r.out, "hit")) hits.push_back(Field(line, "target"));
  // The sector takes the three ahead (the two at its edges touch it), in list order; the bullet the one behind.
  EXPECT_EQ(hits, (std::vector<std::string>{"\"enemy1\"", "\"enemy2\"", "\"enemy8\"", "\"enemy5\""}));
  EXPECT_EQ(Lines(r.out, "knockback").size(), 4u);
  ASSERT_EQ(Lines(r.out, "area").size(), 1u);
  EXPECT_EQ(Field(Lines(r.out, "area")[0], "shape"), "\"sector\"");
  EXPECT_EQ(Lines(r.out, "bullet").size(), 2u);  // made and disposed
  EXPECT_EQ(Lines(r.out, "end").size(), 1u);
  EXPECT_EQ(r.err.find("missing"), std::string::npos) << r.err;

  std::ifstream in(svg);
  std::string picture((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(picture.rfind("<?xml", 0), 0u);
  EXPECT_NE(picture.find("class=\"sector\""), std::string::npos);
  EXPECT_NE(picture.find("class=\"bullet\""), std::string::npos);
  EXPECT_NE(picture.find(">4</text>"), std::string::npos);  // the hits are numbered
  EXPECT_EQ(picture.find(">5</text>"), std::string::npos);
  EXPECT_NE(picture.find("</svg>"), std::string::npos);
  // Every mark is explained; the time axis is in seconds and the hits stand on it with their times.
  EXPECT_NE(picture.find("<g id=\"legend\""), std::string::npos);
  for (const char* entry : {"owner (the caster)", "where a unit stood first", "path of a unit (moved or knocked back)",
                            "attack area", "bullet and its path", "knock-back: its direction and distance"})
    EXPECT_NE(picture.find(entry), std::string::npos) << entry;
  EXPECT_NE(picture.find(">time (s)</text>"), std::string::npos);
  size_t ticks = 0;
  for (size_t at = picture.find("class=\"hit-tick\""); at != std::string::npos; at = picture.find("class=\"hit-tick\"", at + 1))
    ++ticks;
  EXPECT_EQ(ticks, 2u);  // the three hits of the sector share a moment
  EXPECT_NE(picture.find(">1-3: 0.300 s</text>"), std::string::npos);
  EXPECT_NE(picture.find(">4: 1.317 s</text>"), std::string::npos);

  // The same seed plays the same; knock-backs without a direction draw from it.
  EXPECT_EQ(Run("play " + demo_ + " --content " + content_ + " --seed 3 --trace -").out, r.out);
}

// A step that ends exactly on an attack's time used to act twice; now the
// step size changes when an event acts by at most a step, not what it hits.
TEST_F(SkillPlayTest, TheDemoHitsTheSameAtEveryStepSize) {
  std::vector<std::vector<std::string>> seen;
  for (const char* dt : {"0.0166666667", "0.0333333333", "0.0083333333"}) {
    auto r = Run("play " + demo_ + " --content " + content_ + " --seed 3 --trace - --dt " + dt);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> hits;
    for (const std::string& line : Lines(r.out, "hit")) hits.push_back(Field(line, "target"));
    seen.push_back(hits);
    EXPECT_EQ(Lines(r.out, "area").size(), 1u) << dt;
  }
  EXPECT_EQ(seen[0], (std::vector<std::string>{"\"enemy1\"", "\"enemy2\"", "\"enemy8\"", "\"enemy5\""}));
  EXPECT_EQ(seen[1], seen[0]);
  EXPECT_EQ(seen[2], seen[0]);
}

TEST_F(SkillPlayTest, MissingAssetsAreReportedOnceAndBadFilesRefused) {
  // Without content the effect and the bullet are missing: each is named once, and the sector still hits.
  auto r = Run("play " + demo_ + " --trace - --duration 2.5");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Lines(r.out, "hit").size(), 3u);
  for (const char* path : {"Skills/Prefabs/slash.prefab", "Skills/Prefabs/bolt.prefab"}) {
    size_t first = r.err.find(path);
    ASSERT_NE(first, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(path, first + 1), std::string::npos) << r.err;
  }
  // An asset path may not leave the content folder.
  const std::string sly = File("sly.json", R"({"Events":[{"CurationType":"PlayFxEvent","Time":0,"Duration":1,
      "PrefabPath":"Assets/Media/../../../../etc/passwd"}]})");
  r = Run("play " + sly + " --content " + content_);
  EXPECT_NE(r.err.find("outside the content folder"), std::string::npos) << r.err;
  // Nothing hit: --check fails; a file that does not parse is refused with the reader's error.
  EXPECT_EQ(Run("play " + sly + " --check").status, 1);
  const std::string broken = File("broken.json", "{\"Events\": [");
  r = Run("play " + broken);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(broken + ": "), std::string::npos) << r.err;
  EXPECT_EQ(Run("play " + demo_ + " --layout star").status, 2);
  EXPECT_EQ(Run("play " + demo_ + " --dt 0").status, 2);
  EXPECT_EQ(Run("play --help").status, 0);
}
