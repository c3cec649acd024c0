#include "tools/timer_tool.h"

#include <gtest/gtest.h>

#include "boot/client_util.h"
#include "support/temp_dir.h"
#include "platform/data/json_document.h"

namespace corvid::AssistTools {
namespace {

class TimerToolTest : public ::testing::Test {
 protected:
  void SetUp() override { StopWatch::SetFakeNow(&now_); }
  void TearDown() override {
    // The clock holds a pointer into this fixture, so it must be released before the fixture dies.
    // The registry is static and would otherwise keep its names for the next test.
    StopWatch::SetFakeNow(nullptr);
    TimerToolManager::timerDic().clear();
  }
  int64_t now_ = 1000;
};

TEST_F(TimerToolTest, StepsThenStopWriteTheReportOnce) {
  test::TempDir dir;
  TimerTool timer("build");
  timer.SetOutputFileName(dir.File("report.json"));
  timer.SetStep("A");  // nothing to record yet
  EXPECT_TRUE(timer.Records().lst.empty());
  now_ += 120;
  timer.SetStep("B");
  now_ += 80;
  timer.Stop();
  ASSERT_EQ(timer.Records().lst.size(), 3u);
  EXPECT_EQ(timer.Records().lst[0].StepName, "A");
  EXPECT_EQ(timer.Records().lst[0].UsedTime, 120);
  EXPECT_EQ(timer.Records().lst[1].UsedTime, 80);
  EXPECT_EQ(timer.Records().lst[2].StepName, "Total Used Time");
  EXPECT_EQ(timer.Records().lst[2].UsedTime, 200);

  const std::string text = ClientUtil::ReadFile(dir.File("report.json"));
  const auto doc = JsonDocument::Parse(text);
  EXPECT_EQ(doc.Root()["lst"][2]["UsedTime"].GetInt64(), 200);
  EXPECT_NE(text.find("\n    \"lst\""), std::string::npos);

  now_ += 50;
  timer.SetStep("C");  // over: ignored until Reset
  timer.Stop();
  EXPECT_EQ(timer.Records().lst.size(), 3u);
  timer.Reset();
  EXPECT_FALSE(timer.IsOver());
  EXPECT_TRUE(timer.Records().lst.empty());
}

TEST_F(TimerToolTest, RegistryKeepsRemovedNamesTaken) {
  TimerTool* t = TimerToolManager::NewTimerTool("t");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(TimerToolManager::NewTimerTool("t"), nullptr);
  EXPECT_EQ(TimerToolManager::GetTimer("t"), t);
  EXPECT_EQ(TimerToolManager::GetTimer("missing"), nullptr);
  TimerToolManager::RemoveTimer("t");
  EXPECT_EQ(TimerToolManager::GetTimer("t"), nullptr);
  // Lookup already returns null here, yet the name cannot be used again.
  EXPECT_EQ(TimerToolManager::NewTimerTool("t"), nullptr);
}

}  // namespace
}  // namespace corvid::AssistTools
