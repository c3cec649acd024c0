// `corvid run --watch`: a script saved while the game runs takes effect
// without a restart; a broken save, a deletion or a rename keeps the old one
// and names the file (and the line).
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/corvid_child.h"
#include "support/corvid_command.h"

namespace corvid {
namespace {

namespace fs = std::filesystem;

// Written beside and renamed into place, as editors save.
void Save(const fs::path& file, const std::string& text) {
  const fs::path temp = file.string() + ".saving";
  std::ofstream(temp, std::ios::binary | std::ios::trunc) << text;
  fs::rename(temp, file);
}

std::string Greeting(const std::string& word) {
  return "local M = {}\nfunction M.Text() return \"" + word + "\" end\nreturn M\n";
}

TEST(WatchTest, ASavedScriptTakesEffectAndABrokenOneKeepsTheOld) {
  ASSERT_TRUE(test_support::CorvidBuilt());
  std::string pattern = (fs::temp_directory_path() / "corvid-watch-XXXXXX").string();
  const fs::path root = ::mkdtemp(pattern.data());
  const fs::path game = root / "game";
  ASSERT_EQ(test_support::RunCorvid("new " + game.string()).status, 0);
  const fs::path lua = game / "Engine/Lua";
  Save(lua / "Game/Greeting.lua", Greeting("one"));
  Save(lua / "Game/Other.lua", "return {}\n");
  // The boot script keeps a reference to the module's table, as game code does.
  std::ofstream(lua / "Bootstrap.lua", std::ios::app) << R"(
local Greeting = require "Game.Greeting"
require "Game.Other"
local greeted = init
function init()
  greeted()
  print("greeting: " .. Greeting.Text())
end
function OnScriptChanged(name)
  print("changed " .. name .. " (x=" .. tostring(require("Game.Other").x) .. "), greeting: " .. Greeting.Text())
end
)";

  test_support::CorvidChild run({"run", "--game", game.string(), "--persistent", (root / "data").string(), "--watch"});
  ASSERT_TRUE(run.WaitFor("greeting: one")) << run.out();

  Save(lua / "Game/Greeting.lua", Greeting("two"));
  ASSERT_TRUE(run.WaitFor("changed Game.Greeting (x=nil), greeting: two")) << run.out();

  // Half-written: it does not compile; the old one stays, the error names the file and line.
  Save(lua / "Game/Greeting.lua", "local M = {}\nfunction M.Text() return \"three\"\n");
  const std::string where = (lua / "Game/Greeting.lua").string() + ":";
  ASSERT_TRUE(run.WaitFor("error: script reload failed, the loaded one stays: " + where)) << run.out();
  Save(lua / "Game/Other.lua", "return {x = 1}\n");
  ASSERT_TRUE(run.WaitFor("changed Game.Other (x=1), greeting: two")) << run.out();

  // Deleted and renamed away: named, and the loaded one stays.
  fs::rename(lua / "Game/Greeting.lua", lua / "Game/Greeting.old");
  ASSERT_TRUE(run.WaitFor("error: script " + (lua / "Game/Greeting.lua").string() + " was deleted or renamed away"))
      << run.out();
  Save(lua / "Game/Other.lua", "return {x = 2}\n");
  ASSERT_TRUE(run.WaitFor("changed Game.Other (x=2), greeting: two")) << run.out();
  EXPECT_EQ(run.Stop(SIGTERM), 0) << run.out();
  std::error_code ec;
  fs::remove_all(root, ec);
}

TEST(WatchTest, DevicesHaveNoWatch) {
  const auto r = test_support::RunCorvid("run --game . --platform android --watch", true);
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_NE(r.out.find("--watch is for desktop platforms"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace corvid
