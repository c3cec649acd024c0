// The terminal presenter: the status line in place on a terminal, log lines
// otherwise (one per tip, a few a second for progress), scripted presses one
// frame after a box shows, and a scripted label that no button has.
#include <gtest/gtest.h>

#include "platform/core/engine_loop.h"
#include "platform/core/log.h"
#include "platform/core/terminal.h"
#include "platform/ui/terminal_screen.h"

namespace corvid {
namespace {

std::string g_written;
void Capture(std::string_view bytes) { g_written.append(bytes); }

class TerminalScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_written.clear();
    Terminal::SetSinkForTesting(&Capture);
  }
  void TearDown() override {
    Terminal::SetStatus("");
    Terminal::SetTtyForTesting(false);
    Terminal::SetSinkForTesting(nullptr);
  }
  static TerminalScreen::Options NoKeys() {
    TerminalScreen::Options o;
    o.read_keys = false;
    return o;
  }
  EngineLoop engine_;
};

TEST_F(TerminalScreenTest, OnATerminalTheStatusLineIsRedrawnInPlaceBelowTheLog) {
  Terminal::SetTtyForTesting(true);
  TerminalScreen screen(NoKeys());
  screen.LoadingShown("开始加载.", "10%", 0.1f);
  EXPECT_EQ(g_written, "\r\033[K开始加载. 10% [##------------------]");
  g_written.clear();
  Terminal::WriteLine("a log line");
  EXPECT_EQ(g_written, "\r\033[Ka log line\n开始加载. 10% [##------------------]");
  g_written.clear();
  screen.LoadingHidden();
  EXPECT_EQ(g_written, "\r\033[K");
  g_written.clear();
  Terminal::WriteLine("after");
  EXPECT_EQ(g_written, "after\n");
}

TEST_F(TerminalScreenTest, WithoutATerminalALinePerTipAndAFewProgressLinesASecond) {
  Terminal::SetTtyForTesting(false);
  LogCapture log;
  TerminalScreen screen(NoKeys());
  // Two seconds of frames: the dots cycle and the bar creeps every frame.
  for (int frame = 0; frame < 120; ++frame) {
    engine_.Step(1.0 / 60);
    const char* dots[] = {".", "..", "..."};
    screen.LoadingShown(std::string("正在初始化环境") + dots[(frame / 30) % 3], std::to_string(frame / 2) + "%",
                        frame / 200.0f);
    screen.Frame();
  }
  screen.LoadingShown("正在初始化环境.", "100%", 1.0f);
  screen.LoadingShown("正在初始化环境..", "100%", 1.0f);
  const auto lines = log.Texts();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "loading: 正在初始化环境 0% [--------------------]");
  EXPECT_EQ(lines.back(), "loading: 正在初始化环境 100% [####################]");
  EXPECT_GE(lines.size(), 5u);
  EXPECT_LE(lines.size(), 11u);  // at most four a second, and the end
  EXPECT_TRUE(g_written.empty() || g_written.find('\r') == std::string::npos);
}

TEST_F(TerminalScreenTest, ScriptedPressesGoToEachBoxInOrderOneFrameLater) {
  Terminal::SetTtyForTesting(false);
  auto o = NoKeys();
  o.presses = {"取消", "重试"};
  std::string failure;
  o.fail = [&](const std::string& m) { failure = m; };
  TerminalScreen screen(std::move(o));
  std::vector<std::string> pressed;
  BoxView first{"提示", "继续吗", {"确定", "取消"}, [&](size_t i) { pressed.push_back("first " + std::to_string(i)); }};
  BoxView second{"提示", "网络错误", {"确定"}, [&](size_t i) { pressed.push_back("second " + std::to_string(i)); }};
  engine_.Step(1.0 / 60);
  screen.BoxShown(1, first);
  screen.Frame();
  EXPECT_TRUE(pressed.empty());  // not in the frame it showed
  engine_.Step(1.0 / 60);
  screen.Frame();
  EXPECT_EQ(pressed, std::vector<std::string>{"first 1"});
  screen.BoxHidden(1);
  screen.BoxShown(2, second);
  engine_.Step(1.0 / 60);
  screen.Frame();
  EXPECT_EQ(pressed.size(), 1u);
  EXPECT_EQ(failure, "--press 重试: the box \"网络错误\" has no button \"重试\" (its buttons: \"确定\")");
  // A box with no label left waits for a person.
  screen.BoxShown(3, first);
  engine_.Step(1.0 / 60);
  screen.Frame();
  EXPECT_EQ(pressed.size(), 1u);
}

TEST_F(TerminalScreenTest, AHiddenBoxIsNotPressed) {
  auto o = NoKeys();
  o.presses = {"确定"};
  TerminalScreen screen(std::move(o));
  int presses = 0;
  screen.BoxShown(7, BoxView{"", "x", {"确定"}, [&](size_t) { ++presses; }});
  screen.BoxHidden(7);
  engine_.Step(1.0 / 60);
  screen.Frame();
  EXPECT_EQ(presses, 0);
}

}  // namespace
}  // namespace corvid
