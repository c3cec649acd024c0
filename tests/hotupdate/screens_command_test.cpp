// `corvid run` shows the update screens on standard error and answers message
// boxes with --press; --lang picks the language of the pre-texts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "boot/client_util.h"
#include "boot/path_util.h"
#include "support/temp_dir.h"
#include "support/corvid_command.h"

namespace corvid {
namespace {

using test_support::CommandResult;
using test_support::RunCorvid;

// A box asks to go on; "确定" shows a second box, whose buttons only log.
constexpr const char* kBootstrap = R"(
local T = I18N_PreText.Translate
local function Box()
  return SceneObject.Find("UpdateRoot").transform:Find("MessageBox").gameObject
      :GetComponent("HotUpdate.HotUpdateUIMessageBox")
end
function init()
  Box():ShowBox(T("提示"), "继续吗", {
    {text = T("确定"), callback = function()
      print("pressed first ok")
      Box():ShowBox(T("提示"), "第二个", {
        {text = T("确定"), callback = function() print("pressed second ok") end},
        {text = T("取消"), callback = function() print("pressed second cancel") end}})
    end},
    {text = T("取消"), callback = function() print("pressed first cancel") end}})
end
)";

// Each test gets a fresh game folder whose start-up script opens a message box straight away, so
// what a run prints depends on its arguments alone. Hot update is switched off, which leaves the
// loading screen and the boxes as the things under test.
class ScreensCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test_support::CorvidBuilt()) << test_support::CorvidPath() << " is not built";
    Write("Resources/log_config.json", R"({"content": []})");
    Write("Resources/game_settings.json", R"({"EnableHotUpdate": false})");
    Write("Resources/i18n_config.json", R"({"defaultLanguage": 1})");
    // The translations come from the demo's own table, so the words the tests expect, such as
    // "Notice", "Cancel" and "Loading 10%", follow that file: editing it there can fail these
    // tests.
    ClientUtil::WriteFile(dir_.File("game/Resources/i18n_pretext.json"),
                          ClientUtil::ReadFile(std::string(CORVID_SOURCE_DIR) + "/examples/demo/Resources/i18n_pretext.json"));
    Write("StreamingAssets/modules_conf.json", R"({"content": []})");
    Write("Engine/Lua/Bootstrap.lua", kBootstrap);
  }
  void Write(const std::string& relative, const std::string& text) {
    // Parent folders are made first because the tests write into nested paths such as Engine/Lua,
    // starting from an empty directory.
    std::filesystem::create_directories(std::filesystem::path(dir_.File("game/" + relative)).parent_path());
    ClientUtil::WriteFile(dir_.File("game/" + relative), text);
  }
  CommandResult Run(const std::string& extra) {
    // Standard input is /dev/null, so nobody can answer a box by typing, and --frames 400 ends a
    // run whose box is left waiting. Runs within one test share the persistent folder "p".
    return RunCorvid("run --game " + dir_.File("game") + " --frames 400 --fast --persistent " + dir_.File("p") + " " +
                         extra + " </dev/null",
                     true);
  }
  static bool Has(const CommandResult& r, const std::string& line) { return r.HasLine(line); }
  // Searching backwards from position 0 can match only at the start of a line, so text further
  // along is not counted.
  static size_t CountPrefix(const CommandResult& r, const std::string& prefix) {
    const auto lines = r.Lines();
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  }
  test::TempDir dir_;
};

TEST_F(ScreensCommandTest, EachBoxTakesTheNextLabelAndABoxWithoutOneWaits) {
  const CommandResult r = Run("--press 取消");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Has(r, "message box: 提示: 继续吗")) << r.out;
  EXPECT_TRUE(Has(r, "  [1] 确定  [2] 取消"));
  EXPECT_TRUE(Has(r, "pressed first cancel"));
  EXPECT_EQ(r.out.find("pressed first ok"), std::string::npos);

  // Labels are used up in order: 确定 answers the first box, whose callback opens the second, and 取消
  // then answers that one.
  const CommandResult two = Run("--press 确定 --press 取消");
  EXPECT_EQ(two.status, 0) << two.out;
  EXPECT_TRUE(Has(two, "pressed first ok"));
  EXPECT_TRUE(Has(two, "message box: 提示: 第二个"));
  EXPECT_TRUE(Has(two, "pressed second cancel"));

  // The single label is spent on the first box. The second is shown but stays unanswered until the
  // frames run out, which still counts as a normal end.
  const CommandResult waits = Run("--press 确定");
  EXPECT_EQ(waits.status, 0) << waits.out;
  EXPECT_TRUE(Has(waits, "message box: 提示: 第二个"));
  EXPECT_EQ(waits.out.find("pressed second"), std::string::npos);
}

TEST_F(ScreensCommandTest, LanguageShowsItsPreTextsAndAnUntranslatedLabelStillPresses) {
  // The script passes the title and button labels through Translate but not the question, so 提示
  // becomes "Notice" while 继续吗 stays as written. The button now reads "Cancel", yet --press still
  // finds it by its key 取消.
  const CommandResult r = Run("--lang en --press 取消");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Has(r, "message box: Notice: 继续吗")) << r.out;
  EXPECT_TRUE(Has(r, "  [1] OK  [2] Cancel"));
  EXPECT_TRUE(Has(r, "pressed first cancel"));
  EXPECT_EQ(CountPrefix(r, "loading: Loading 10%"), 1u) << r.out;  // a line per tip, not per frame
  EXPECT_GE(CountPrefix(r, "loading: Preparing the game"), 1u);
  EXPECT_TRUE(Has(r, "loading: Preparing the game 100% [####################]"));
  EXPECT_EQ(r.out.find("Translate key not exist"), std::string::npos);

  // The label as shown on screen is accepted too.
  const CommandResult shown = Run("--lang en --press Cancel");
  EXPECT_TRUE(Has(shown, "pressed first cancel")) << shown.out;
}

TEST_F(ScreensCommandTest, ALabelTheBoxHasNoButtonForEndsTheRun) {
  const CommandResult r = Run("--press 重试");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Has(r, "corvid run: --press 重试: the box \"继续吗\" has no button \"重试\" (its buttons: \"确定\", \"取消\")"))
      << r.out;
  // An unknown language gives status 2, distinct from the 1 of a press that fails during the run.
  EXPECT_EQ(RunCorvid("run --game " + dir_.File("game") + " --lang fr", true).status, 2);
}

TEST_F(ScreensCommandTest, MalformedLocalisationIsLoggedAndStartUpGoesOnUntranslated) {
  Write("Resources/i18n_config.json", R"({"defaultLanguage": "en"})");
  Write("Resources/i18n_pretext.json", R"({"content": [{"zh_cn": "确定", "en": "OK"},)");
  const CommandResult r = Run("--press 取消");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("i18n_config.json: defaultLanguage: \"en\" is not a language"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("i18n_pretext.json: JSON parse error at line 2, column 1"), std::string::npos) << r.out;
  EXPECT_EQ(CountPrefix(r, "error: Translate key not exist = 开始加载"), 1u);
  // With no table loaded, the keys themselves serve as labels, so --press 取消 still finds its
  // button.
  EXPECT_TRUE(Has(r, "  [1] 确定  [2] 取消"));
  EXPECT_TRUE(Has(r, "pressed first cancel"));
}

// corvid run on a pseudo-terminal (arguments without spaces): what it wrote
// so far, and typing into it.
class PtyRun {
 public:
  explicit PtyRun(const std::string& args) {
    // O_NOCTTY keeps the new terminal from becoming the test process's own controlling terminal.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    // Returning early leaves pid_ at -1, so the destructor signals nothing and closes only a
    // descriptor that was opened.
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    // Copied at once, since ptsname returns a pointer to storage that a later call may overwrite.
    const std::string slave = ::ptsname(master_);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setsid();
      // Opened after setsid and without O_NOCTTY, so on Linux it becomes the child's controlling
      // terminal.
      const int fd = ::open(slave.c_str(), O_RDWR);
      ::dup2(fd, 0);
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      std::vector<std::string> words{test_support::CorvidPath()};
      for (size_t at = 0, end; at < args.size(); at = end + 1) {
        // For "run --fast", end is 3 and then, with no space left, the length 10; at becomes 11
        // and the loop stops. Doubled spaces give end == at and add no empty word.
        end = std::min(args.find(' ', at), args.size());
        if (end > at) words.push_back(args.substr(at, end - at));
      }
      std::vector<char*> argv;
      // The pointers refer into words, which must not change before execv.
      for (auto& w : words) argv.push_back(w.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~PtyRun() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }
  // Reads until `text` has been written, for at most 20 seconds.
  bool WaitFor(const std::string& text) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The search covers everything since the start, so text that has already appeared matches at
    // once. Successive waits need different strings.
    while (out_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > until) return false;
      pollfd p{master_, POLLIN, 0};
      // The 100 ms limit brings a silent program back to the deadline check.
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[4096];
      const ssize_t n = ::read(master_, buf, sizeof buf);
      // On Linux, reading the master fails once the child's side is closed, so a program that has
      // exited ends the wait early.
      if (n <= 0) return false;
      out_.append(buf, static_cast<size_t>(n));
    }
    return true;
  }
  // The negation uses the result, because GCC still warns about an ignored write behind a plain
  // void cast.
  void Type(const std::string& keys) { (void)!::write(master_, keys.data(), keys.size()); }
  // SIGTERM ends the run after its frame; the exit status.
  int Stop() {
    ::kill(pid_, SIGTERM);
    int raw = 0;
    ::waitpid(pid_, &raw, 0);
    // The child has been reaped and its number may be reused, so the destructor must not signal
    // it.
    pid_ = -1;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  const std::string& Out() const { return out_; }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  std::string out_;
};

TEST_F(ScreensCommandTest, OnATerminalAPersonTypesTheButtonsNumber) {
  // Started without Run(), whose /dev/null input is no terminal. No frame limit is given, so
  // Stop() or the destructor ends it.
  PtyRun run("run --game " + dir_.File("game") + " --fast --persistent " + dir_.File("p"));
  ASSERT_TRUE(run.WaitFor("(type a number and Enter)")) << run.Out();
  EXPECT_NE(run.Out().find("\r\033[K开始加载"), std::string::npos) << "the status line is drawn in place";
  // 7 is outside the box's two buttons: the program asks again and the box stays open for the 2
  // that follows, which is 取消.
  run.Type("7\n");
  ASSERT_TRUE(run.WaitFor("type a number from 1 to 2 and Enter")) << run.Out();
  run.Type("2\n");
  ASSERT_TRUE(run.WaitFor("pressed first cancel")) << run.Out();
  EXPECT_EQ(run.Stop(), 0);
}

}  // namespace
}  // namespace corvid
