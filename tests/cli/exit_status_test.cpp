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

#include "support/corvid_command.h"
#include "support/temp_dir.h"

namespace corvid {
namespace {

namespace fs = std::filesystem;
using test_support::CommandResult;
using test_support::CorvidPath;
using test_support::RunCorvid;

const std::string kDemo = std::string(CORVID_SOURCE_DIR) + "/examples/demo";

using test::TempDir;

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

std::string Expand(std::string text, const TempDir& dir) {
  for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, dir.Path());
  return text;
}

TEST(ExitStatusTest, BadValuesAreUsageErrorsAndAPictureNotWrittenIsAFailure) {
  const std::vector<StatusCase> cases = {
      {"serve, an address that is none", "serve @ --port 0 --bind 0.0.0.0x", 2, "--bind needs an IPv4 address", {}},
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
    TempDir dir;
    std::string args = c.args;
    if (args.rfind("RUN ", 0) == 0) args = RunArgs(dir) + args.substr(4);
    const CommandResult r = RunCorvid(Expand(args, dir));
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    for (const auto& path : c.absent) EXPECT_FALSE(fs::exists(dir.File(path))) << path;
  }
  // The same runs with what they ask for in reach succeed.
  TempDir dir;
  const CommandResult ok = RunCorvid(RunArgs(dir) + "--frames 5 --snapshot 3:" + dir.File("a.png"));
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_TRUE(fs::is_regular_file(dir.File("a.png")));
}

TEST(ExitStatusTest, KeygenMakesItsFoldersAndNeverReplacesAKey) {
  TempDir dir;
  const std::string name = dir.File("keys/release/update");
  const CommandResult made = RunCorvid("keygen --out " + name);
  ASSERT_EQ(made.status, 0) << made.err;
  ASSERT_TRUE(fs::is_regular_file(name + ".key"));
  ASSERT_TRUE(fs::is_regular_file(name + ".pub"));
  EXPECT_EQ(fs::status(name + ".key").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  std::ifstream in(name + ".key");
  const std::string secret((std::istreambuf_iterator<char>(in)), {});
  const CommandResult again = RunCorvid("keygen --out " + name);
  EXPECT_EQ(again.status, 1);
  std::ifstream after(name + ".key");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), {}), secret);
}

// Starts the program with both output streams on one pipe.
class Child {
 public:
  explicit Child(const std::vector<std::string>& args) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[1], 1);
      ::dup2(fds[1], 2);
      std::vector<char*> argv;
      const std::string program = CorvidPath();
      argv.push_back(const_cast<char*>(program.c_str()));
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    out_fd_ = fds[0];
  }
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_fd_ >= 0) ::close(out_fd_);
  }
  // True once the output holds `text` (any output at all for ""), within 20 s.
  bool WaitFor(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (out_.empty() || out_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd p{out_fd_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[4096];
      const ssize_t n = ::read(out_fd_, buf, sizeof buf);
      if (n <= 0) return false;
      out_.append(buf, static_cast<size_t>(n));
    }
    return true;
  }
  // Sends `signal` and returns the exit status (-1 when it did not exit
  // within 20 s or was killed by a signal).
  int Stop(int signal) {
    ::kill(pid_, signal);
    int raw = 0;
    for (int i = 0; i < 2000; ++i) {
      if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
      }
      ::usleep(10000);
    }
    return -1;
  }
  const std::string& out() const { return out_; }

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  std::string out_;
};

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
    for (const auto& [signal, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 0}}) {
      SCOPED_TRACE(c.name + (signal == SIGINT ? " SIGINT" : " SIGTERM"));
      Child child(c.args);
      ASSERT_TRUE(child.WaitFor(c.ready)) << child.out();
      EXPECT_EQ(child.Stop(signal), status) << child.out();
    }
  }
}

}  // namespace
}  // namespace corvid
