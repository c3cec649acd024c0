// What the program's exit status says: a bad value on the command line is 2
// and writes nothing, something asked for and not done is 1, an interruption
// by Ctrl-C is 130.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/corvid_child.h"
#include "support/corvid_command.h"
#include "support/temp_dir.h"

namespace corvid {
namespace {

namespace fs = std::filesystem;
using test_support::CommandResult;
using test_support::CorvidPath;
using test_support::RunCorvid;

// Runs the program with command lines that must fail, and checks the status, the message and which
// files are absent afterwards. The table test expands each case into a folder of its own and runs
// it to its end; the keygen test runs one command twice on the same name; the signal test keeps a
// child process alive, waits until it is up and then stops it. The demo game named here serves the
// cases that need a game to run.
const std::string kDemo = std::string(CORVID_SOURCE_DIR) + "/examples/demo";

using test::TempDir;

// Ends in a blank so that callers can append options directly. The persistent folder lies inside
// the case's temporary folder, so a case can list "persistent" as absent to show that the run was
// refused before it made one.
std::string RunArgs(const TempDir& dir) {
  return "run --game " + kDemo + " --persistent " + dir.File("persistent") + " --fast ";
}

struct StatusCase {
  std::string name;
  std::string args;         // after the program; "@" is the case's temporary folder
  int status;
  std::string err;          // a text the error output holds
  std::vector<std::string> absent;  // paths under "@" that must not exist afterwards
};

// Replaces each "@" in turn, searching from the start again each time, so the folder's own path
// must not contain one. "serve @ --port 0" becomes "serve", the folder, then "--port 0".
std::string Expand(std::string text, const TempDir& dir) {
  for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, dir.Path());
  return text;
}

TEST(ExitStatusTest, BadValuesAreUsageErrorsAndAPictureNotWrittenIsAFailure) {
  const std::vector<StatusCase> cases = {
      {"serve, an address that is none", "serve @ --port 0 --bind 0.0.0.0x", 2, "--bind needs an IPv4 address", {}},
      {"serve, a rate of nothing", "serve @ --port 0 --rate 0", 2, "--rate needs a whole number from 1", {}},
      {"gameserver, an address that is none", "gameserver --port 0 --bind 0.0.0.0x", 2, "--bind needs an IPv4 or IPv6", {}},
      {"publish, a channel that is no number",
       "publish --releases @/releases --url http://127.0.0.1:1 --out @/server --channel abc", 2,
       "--channel needs a whole number", {"server"}},
      {"map generate, a JPEG name for a PNG", "map generate --width 8 --height 8 --out @/etc --png @/map.jpg", 2,
       "name it FILE.png", {"etc", "map.jpg"}},
      {"map minimap, a JPEG name for a PNG",
       "map minimap --map @/m.png --icons @/i.png --player 1,1 --out @/mini.JPG", 2, "name it FILE.png", {"mini.JPG"}},
      {"run, a snapshot into a folder", "RUN --frames 5 --snapshot 3:@", 2, "is a folder", {"persistent"}},
      {"run, a snapshot into a missing folder", "RUN --frames 5 --snapshot 3:@/no/such/a.png", 2, "does not exist",
       {"no", "persistent"}},
      {"run, a snapshot frame never reached", "RUN --frames 5 --snapshot 10:@/late.png", 1,
       "snapshot of frame 10 was not written to", {"late.png"}},
      {"run, a snapshot that cannot be written", "RUN --frames 5 --snapshot 3:/proc/corvid-snapshot.png", 1,
       "snapshot of frame 3 was not written to /proc/corvid-snapshot.png", {}},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case: whatever exists in it afterwards was made by this run.
    TempDir dir;
    std::string args = c.args;
    // "RUN " is a shorthand of four characters: "RUN --frames 5" becomes the text of RunArgs
    // followed by "--frames 5".
    if (args.rfind("RUN ", 0) == 0) args = RunArgs(dir) + args.substr(4);
    const CommandResult r = RunCorvid(Expand(args, dir));
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    for (const auto& path : c.absent) EXPECT_FALSE(fs::exists(dir.File(path))) << path;
  }
  // The same runs with what they ask for in reach succeed.
  TempDir dir;
  // Frame 3 lies within the 5 frames and the folder exists, so the failures above come from the
  // snapshot request and not from the shared arguments.
  const CommandResult ok = RunCorvid(RunArgs(dir) + "--frames 5 --snapshot 3:" + dir.File("a.png"));
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_TRUE(fs::is_regular_file(dir.File("a.png")));
}

TEST(ExitStatusTest, KeygenMakesItsFoldersAndNeverReplacesAKey) {
  TempDir dir;
  // Neither "keys" nor "keys/release" exists yet, so keygen has to make both levels.
  const std::string name = dir.File("keys/release/update");
  const CommandResult made = RunCorvid("keygen --out " + name);
  ASSERT_EQ(made.status, 0) << made.err;
  ASSERT_TRUE(fs::is_regular_file(name + ".key"));
  ASSERT_TRUE(fs::is_regular_file(name + ".pub"));
  // Exactly read and write for the owner: one bit for the group or for others makes the comparison
  // fail.
  EXPECT_EQ(fs::status(name + ".key").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  std::ifstream in(name + ".key");
  const std::string secret((std::istreambuf_iterator<char>(in)), {});
  const CommandResult again = RunCorvid("keygen --out " + name);
  // Status 1 and not 2, because the command line is well formed and only the work is refused.
  EXPECT_EQ(again.status, 1);
  std::ifstream after(name + ".key");
  // The status alone would not show a key that was overwritten before the refusal, so the bytes
  // are compared with those read before the second call.
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), {}), secret);
}

using Child = test_support::CorvidChild;

TEST(ExitStatusTest, CtrlCEndsTheLongRunningCommandsWith130AndSigtermWith0) {
  TempDir dir;
  fs::create_directories(dir.File("www"));
  const struct {
    std::string name;
    std::vector<std::string> args;
    std::string ready;  // the output that says the command is up
  } commands[] = {
      {"serve", {"serve", dir.File("www"), "--port", "0", "--quiet"}, "serving "},
      {"gameserver", {"gameserver", "--port", "0"}, "listening on"},
      // Any output of a run comes after its signal handlers are in place.
      {"run", {"run", "--game", kDemo, "--persistent", dir.File("persistent")}, ""},
  };
  for (const auto& c : commands) {
    // Each command is started afresh for each signal. The folder is shared, so the second "run"
    // starts on the persistent data the first one left.
    for (const auto& [signal, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 0}}) {
      SCOPED_TRACE(c.name + (signal == SIGINT ? " SIGINT" : " SIGTERM"));
      Child child(c.args);
      // Must come before Stop: a signal that arrives before the handlers are set ends the process
      // by the default action, and the status would then say nothing about them.
      ASSERT_TRUE(child.WaitFor(c.ready)) << child.out();
      EXPECT_EQ(child.Stop(signal), status) << child.out();
    }
  }
}

}  // namespace
}  // namespace corvid
