// A channel's live state in its configuration: roll-out share and withdrawn
// releases, changed without rebuilding, refused whole when a value is wrong.
#include "devtools/release_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "devtools/content_publisher.h"
#include "platform/data/json_document.h"

namespace corvid::HotUpdate {
namespace {

namespace fs = std::filesystem;

// Each test gets its own served folder, holding a version list and a channel configuration. The
// process id and the test's name go into the path, so tests running side by side do not share
// files.
class ReleaseStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    out_ = fs::temp_directory_path() / ("corvid-state-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what a run that ended without TearDown may have left under the same name. A folder
    // that does not exist is no error here.
    fs::remove_all(out_);
    fs::create_directories(out_);
    std::ofstream(out_ / "version.txt") << "1.0.0\n1.0.1\n1.0.2\n";
    // One member as an object, one as the text of an object: both forms occur in configurations.
    std::ofstream(out_ / "1_config.dis")
        << R"({"default": {"download_version_url": "http://x/version.txt", "is_maintaining": "false"},
              "demo": "{\"download_version_url\": \"http://x/version.txt\"}"})";
  }
  void TearDown() override { fs::remove_all(out_); }
  // Reads the file anew at every call, so a comparison sees what is on disk after a change.
  std::string Config() {
    std::ifstream in(out_ / "1_config.dis");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  ReleaseStateChange Change() {
    ReleaseStateChange c;
    c.out = out_.string();
    return c;
  }
  fs::path out_;
};

TEST_F(ReleaseStateTest, ARolloutAndAWithdrawalTravelInEveryStartupMember) {
  auto c = Change();
  c.rollout = 20;
  c.withdraw = {"1.0.1"};
  auto s = ChangeReleaseState(c);
  EXPECT_EQ(s.rollout_version, "1.0.2") << "a roll-out is of the newest version";
  const auto doc = JsonDocument::Parse(Config());
  for (const char* member : {"default", "demo"}) {
    SCOPED_TRACE(member);
    JsonView m = doc.Root().Find(member);
    // When the member is text, m becomes a view into this document, so the document is declared
    // outside the if to live as long as m is read.
    std::optional<JsonDocument> inner;
    if (m.IsString()) {
      inner = JsonDocument::Parse(m.GetString());
      m = inner->Root();
    }
    EXPECT_EQ(m.Find("rollout_version").GetString(), "1.0.2");
    // The share is set as the number 20 but written as text.
    EXPECT_EQ(m.Find("rollout_percent").GetString(), "20");
    ASSERT_TRUE(m.Find("withdrawn_versions").IsArray());
    EXPECT_EQ(m.Find("withdrawn_versions")[size_t{0}].GetString(), "1.0.1");
    EXPECT_TRUE(m.Find("download_version_url").IsString()) << "the other keys stay";
  }
  EXPECT_NE(Config().find("\"is_maintaining\": \"false\""), std::string::npos);

  // Raised to everyone, and the mark taken off: the members go, nothing else changes.
  c = Change();
  c.rollout = 100;
  c.restore = {"1.0.1"};
  s = ChangeReleaseState(c);
  EXPECT_TRUE(s.rollout_version.empty());
  EXPECT_TRUE(s.withdrawn.empty());
  // Searching the raw file for the bare word covers both roll-out keys, in the object and in the
  // member kept as text.
  EXPECT_EQ(Config().find("rollout"), std::string::npos);
  EXPECT_EQ(Config().find("withdrawn"), std::string::npos);
}

TEST_F(ReleaseStateTest, BadValuesAreRefusedAndNothingIsWritten) {
  // "nan" deserves its own row: common number parsers accept it, and a NaN fails every comparison,
  // so a check for values below 0 or above 100 would not catch it.
  for (const char* text : {"101", "-1", "abc", "20%", "nan", ""}) EXPECT_FALSE(ParseRolloutPercent(text)) << text;
  EXPECT_EQ(ParseRolloutPercent("12.5"), 12.5);
  const std::string before = Config();
  struct Case {
    const char* what;
    std::vector<std::string> withdraw;
    const char* error;
  } cases[] = {
      {"a version not in the list", {"2.0.0"}, "--withdraw 2.0.0: not a version"},
      {"every version", {"1.0.0", "1.0.1", "1.0.2"}, "every version of the list would be withdrawn"},
  };
  for (const auto& k : cases) {
    auto c = Change();
    c.withdraw = k.withdraw;
    try {
      ChangeReleaseState(c);
      ADD_FAILURE() << k.what << " was accepted";
    } catch (const PublishError& e) {
      EXPECT_NE(std::string(e.what()).find(k.error), std::string::npos) << e.what();
    }
    // The whole text is compared, so even a rewrite that merely changed the spacing would fail.
    EXPECT_EQ(Config(), before) << k.what;
  }
}

}  // namespace
}  // namespace corvid::HotUpdate
