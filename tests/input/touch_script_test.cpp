// Touch scripts: what they accept, the errors that name their line, and a
// replay through the real program reaching a game script's _OnEvent.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "boot/client_util.h"
#include "boot/path_util.h"
#include "support/temp_dir.h"
#include "input/touch_script.h"
#include "support/corvid_command.h"

namespace corvid {
namespace {

using test_support::CommandResult;
using test_support::RunCorvid;

TEST(TouchScriptTest, ReadsActionsCommentsAndBlankLines) {
  const TouchScript s = TouchScript::Parse(
      "# a tap, then the mouse with Alt\n"
      "0.50 down 0 960 540\n\n"
      "0.52 move 0 980 540   # to the right\n"
      "1.70 up 0\n"
      "2.00 mouse down 100 100 alt\n"
      "2.10 mouse up\n",
      "t.txt");
  ASSERT_EQ(s.Actions().size(), 5u);
  EXPECT_EQ(s.Actions()[1].kind, TouchAction::Move);
  EXPECT_EQ(s.Actions()[1].position, Vector2(980, 540));
  EXPECT_EQ(s.Actions()[1].line, 4);
  EXPECT_TRUE(s.Actions()[3].alt);
  EXPECT_FALSE(s.Actions()[4].hasPosition);
  EXPECT_TRUE(s.HasFingers());
}

TEST(TouchScriptTest, ErrorsNameTheLine) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"0.1 down 0 1 1\n0.2 down 0 5 5\n", "t.txt:2: finger 0 is already down (since line 1)"},
      {"0.1 up 3\n", "t.txt:1: 'up' of finger 3, which is not down"},
      {"0.1 move 0 1 1\n", "t.txt:1: 'move' of finger 0, which is not down"},
      {"0.5 down 0 1 1\n0.4 up 0\n", "t.txt:2: time 0.4 goes back"},
      {"soon down 0 1 1\n", "t.txt:1: expected a time in seconds, found 'soon'"},
      {"0.1 down 0 1\n", "t.txt:1: expected a position X Y in pixels"},
      {"0.1 jump 0\n", "t.txt:1: unknown action 'jump'"},
      {"0.1 mouse up\n", "t.txt:1: 'mouse up' without 'mouse down'"},
      {"0.1 down 0 1 1 extra\n", "t.txt:1: unexpected 'extra'"},
  };
  for (const auto& c : cases) {
    try {
      TouchScript::Parse(c.text, "t.txt");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const TouchScriptError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
      // The place the message names, for callers that point at it.
      EXPECT_EQ(e.Where().file, "t.txt");
      EXPECT_EQ(std::string(c.message).rfind("t.txt:" + std::to_string(e.Where().line) + ": ", 0), 0u);
    }
  }
}

// A line of megabytes once cost thirty times its size in words; the bounds
// are stated and said, and a file past its bound is refused unread.
TEST(TouchScriptTest, LinesAndFilesPastTheirBoundsAreRefusedSayingSo) {
  std::string words = "0.1 down 0";
  while (words.size() <= TouchScript::kMaxLineBytes) words += " 1";
  const std::string at_bound = "0.1 down 0 1 1" + std::string(TouchScript::kMaxLineBytes - 14, ' ');
  const struct {
    std::string text;
    std::string message;  // "" accepted
  } cases[] = {
      {at_bound + "\n", ""},
      {at_bound + "#", "t.txt:1: a line of 4097 bytes; a line holds at most 4096"},
      {"# ok\n" + words + "\n", "t.txt:2: a line of " + std::to_string(words.size()) + " bytes"},
      {"0.1 down 0 1 1 2 3 4 5 6 7 8 9\n", "t.txt:1: unexpected '2'"},
  };
  for (const auto& c : cases) {
    try {
      const TouchScript s = TouchScript::Parse(c.text, "t.txt");
      EXPECT_EQ(c.message, "") << "accepted";
      EXPECT_EQ(s.Actions().size(), 1u);
    } catch (const TouchScriptError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
      EXPECT_NE(c.message, "") << e.what();
    }
  }
  test::TempDir dir;
  const std::string big = dir.File("big.txt");
  ClientUtil::WriteFile(big, "0.1 down 0 1 1\n");
  std::filesystem::resize_file(big, TouchScript::kMaxBytes + 1);  // sparse: nothing of it is read
  try {
    TouchScript::FromFile(big);
    ADD_FAILURE() << "a file past the bound was read";
  } catch (const TouchScriptError& e) {
    EXPECT_EQ(std::string(e.what()), big + ": 67108865 bytes; a touch script holds at most 67108864");
  }
}

TEST(TouchReplayTest, AGameScriptReceivesTheReplayedGesturesInOrder) {
  test::TempDir dir;
  auto write = [&](const std::string& relative, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(dir.File(relative)).parent_path());
    ClientUtil::WriteFile(dir.File(relative), text);
  };
  write("game/Resources/log_config.json", R"({"content": []})");
  write("game/Resources/game_settings.json", R"({"EnableHotUpdate": false, "LoginType": 1})");
  write("game/StreamingAssets/modules_conf.json", R"({"content": []})");
  write("game/Engine/Lua/Bootstrap.lua", R"(
function init() end
function _OnEvent(name, args)
  if string.sub(name, 1, 7) == "EID_ET_" and name ~= "EID_ET_TOUCH" then
    print("gesture " .. name .. " taps=" .. args.TapCount)
  end
end)");
  write("touches.txt",
        "0.20 down 0 100 100\n0.25 up 0\n"                          // a tap
        "0.50 down 0 400 400\n1.80 up 0\n"                          // a long tap
        "2.00 down 0 600 600\n2.10 move 0 700 600\n2.30 up 0\n");   // a drag
  const CommandResult r = RunCorvid("run --game " + dir.File("game") + " --frames 500 --fast --persistent " +
                                        dir.File("p") + " --touches " + dir.File("touches.txt") +
                                        " --record-touches " + dir.File("record.txt"),
                                    true);
  ASSERT_EQ(r.status, 0) << r.out;
  std::vector<std::string> got;
  for (const auto& line : r.Lines())
    if (line.find("gesture ") != std::string::npos) got.push_back(line.substr(line.find("gesture ") + 8));
  const std::vector<std::string> expected = {
      "EID_ET_TOUCH_BEGIN taps=1",   "EID_ET_SIMPLE_TAP taps=1",   "EID_ET_TOUCH_END taps=1",
      "EID_ET_TOUCH_BEGIN taps=1",   "EID_ET_LONGTAP_BEGIN taps=1"};
  ASSERT_GE(got.size(), expected.size()) << r.out;
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 5), expected);
  // Long tap frames, then its end, then the drag.
  const std::vector<std::string> tail = {"EID_ET_LONG_TAP_END taps=1", "EID_ET_TOUCH_END taps=1",
                                         "EID_ET_TOUCH_BEGIN taps=1",  "EID_ET_DRAG_BEGIN taps=1",
                                         "EID_ET_DRAG taps=1",         "EID_ET_DRAG_END taps=1",
                                         "EID_ET_TOUCH_END taps=1"};
  ASSERT_GE(got.size(), tail.size());
  std::vector<std::string> last(got.end() - static_cast<long>(tail.size()), got.end());
  // The drag lasts 0.2 s: several "EID_ET_DRAG" lines; keep one for the comparison.
  std::vector<std::string> squeezed;
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != "EID_ET_DRAG taps=1" || squeezed.empty() || squeezed.back() != got[i]) squeezed.push_back(got[i]);
  ASSERT_GE(squeezed.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(squeezed.end() - static_cast<long>(tail.size()), squeezed.end()), tail);
  // The record lists the same events, each with its frame.
  const std::string record = ClientUtil::ReadFile(dir.File("record.txt"));
  EXPECT_NE(record.find(" EID_ET_SIMPLE_TAP finger=0 pos=100.0,100.0"), std::string::npos) << record;
  EXPECT_NE(record.find(" EID_ET_DRAG_END "), std::string::npos);
}

TEST(TouchReplayTest, ABadTouchFileStopsTheRunAtStart) {
  test::TempDir dir;
  ClientUtil::WriteFile(dir.File("t.txt"), "0.1 down 0 1 1\n0.2 up 1\n");
  const CommandResult r = RunCorvid("run --game " + dir.Path() + " --touches " + dir.File("t.txt"), true);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("t.txt:2: 'up' of finger 1, which is not down"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace corvid
