#pragma once
// The update end to end, as a person runs it: releases built with `corvid
// bundle`, published with `corvid publish` into the root of a real nginx on
// loopback, a client package made by `corvid package` at 1.0.1, and the real
// `corvid run --platform android` updating itself and starting the scripts.
// Each variant of the server is its own published tree; "current" is a
// symbolic link to the one a test serves. Shared by the update flow's end to
// end tests and the hostile-server tests.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <thread>

#include "support/http_fixtures.h"
#include "support/corvid_command.h"

namespace corvid::test {

namespace fs = std::filesystem;
using test_support::CorvidPath;
using test_support::RunCorvid;

struct ClientRun {
  bool reached = false;  // the awaited line was printed
  int status = -1;       // exit status; -1 when it was signalled
  std::string out;       // standard output and error, merged
  bool Has(const std::string& text) const { return out.find(text) != std::string::npos; }
};

// Runs corvid with `args`, asking `signal_for` about every line it prints
// (and `meanwhile`, when given, every millisecond or so between lines): the
// first signal named (not 0) is sent, and the rest of the output is still
// read until the program has ended. `reached` says a signal was sent.
inline ClientRun WatchClient(std::vector<std::string> args, const std::function<int(const std::string& line)>& signal_for,
                             int seconds = 60, const std::function<int()>& meanwhile = {}) {
  ClientRun r;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return r;
  args.insert(args.begin(), CorvidPath());
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::dup2(fds[1], 2);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  size_t scanned = 0;
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    ::poll(&p, 1, meanwhile ? 1 : 100);
    char buf[65536];
    const ssize_t n = (p.revents & (POLLIN | POLLHUP)) ? ::read(fds[0], buf, sizeof buf) : -1;
    if (n == 0) break;
    if (n > 0) r.out.append(buf, static_cast<size_t>(n));
    for (size_t nl; !r.reached && (nl = r.out.find('\n', scanned)) != std::string::npos; scanned = nl + 1) {
      if (const int signal = signal_for(r.out.substr(scanned, nl - scanned))) {
        ::kill(pid, signal);
        r.reached = true;
      }
    }
    if (!r.reached && meanwhile) {
      if (const int signal = meanwhile()) {
        ::kill(pid, signal);
        r.reached = true;
      }
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      r.out += "\n[killed after " + std::to_string(seconds) + " s]\n";
      break;
    }
  }
  ::close(fds[0]);
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

// Runs corvid with `args` until it prints a line holding `until` (then stops
// it with SIGTERM, which ends a run after its frame) or ends by itself (an
// empty `until` waits for that).
inline ClientRun RunClient(std::vector<std::string> args, const std::string& until, int seconds = 60) {
  return WatchClient(
      std::move(args), [&](const std::string& line) { return !until.empty() && line.find(until) != std::string::npos ? SIGTERM : 0; },
      seconds);
}

inline void Write(const fs::path& path, const std::string& text) { WriteFile(path.string(), text); }

inline std::string Noise(size_t n, unsigned seed) {
  std::string s(n, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (auto& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return s;
}

class UpdateFlowE2E : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(test_support::CorvidBuilt()) << "corvid is not built";
    dir_ = std::make_unique<TempDir>();
    nginx_ = std::make_unique<NginxServer>();
    ASSERT_TRUE(nginx_->Running()) << nginx_->ErrorLog();
    const fs::path w = dir_->Path();
    Write(w / "map.json", R"({"bundles": [{"name": "base_lua64", "assets": ["Assets/Media/Base/Lua64/**"]},
                                          {"name": "ui_main", "assets": ["Assets/Media/UI/**"]}]})");
    // 1.0.2 changes a script, 1.0.3 changes a bundle and adds an asset.
    for (const char* v : {"1.0.1", "1.0.2", "1.0.3"}) {
      const fs::path c = w / "content" / v / "Assets/Media";
      Write(c / "Base/Lua64/Bootstrap.lua", "function init() print('Bootstrap ' .. require('Version')) end\n");
      Write(c / "Base/Lua64/Version.lua", "return '" + std::string(v) + "'\n");
      Write(c / "UI/Main.txt", std::string(v) == "1.0.3" ? "ui two" : "ui one");
      if (std::string(v) == "1.0.3") Write(c / "UI/Added.txt", "added");
      Bundle(w / "content" / v, w / "rel" / v);
    }
    // A client package at 1.0.1 pointing at the "current" tree.
    fs::copy(w / "rel/1.0.1", w / "streaming", fs::copy_options::recursive);
    Write(w / "streaming/version.txt", "1.0.1");
    Write(w / "streaming/modules_conf.json", R"({"content": []})");
    Write(w / "streaming/client.json", R"({"domain_name": ")" + nginx_->Url("current") +
                                           R"(", "client_label": "corvid", "default_channel_no": "1"})");
    Write(w / "game/Resources/game_settings.json", R"({"EnableHotUpdate": true})");
    Write(w / "game/Resources/log_config.json", R"({"content": ["Hotfix"]})");
    auto packaged = RunCorvid("package --streaming " + (w / "streaming").string() + " --out " +
                              (w / "game/package.apk").string());
    ASSERT_EQ(packaged.status, 0) << packaged.err;
  }
  static void TearDownTestSuite() {
    nginx_.reset();
    dir_.reset();
  }

  static void Bundle(const fs::path& content, const fs::path& out) {
    auto r = RunCorvid("bundle --lua-bytecode --content " + content.string() + " --map " +
                       (fs::path(dir_->Path()) / "map.json").string() + " --out " + out.string());
    ASSERT_EQ(r.status, 0) << r.err;
  }

  // Publishes `releases` (folder names under rel/, "FOLDER:VERSION" to
  // publish a folder as another version) as the tree `name`, with
  // startup keys `startup` (a JSON object's text, or ""), and serves it.
  // The tree names its files under nginx's `served_at`, which shows "current".
  static fs::path Serve(const std::string& name, const std::vector<std::string>& releases,
                        const std::string& startup = "", const std::string& more = "",
                        const std::string& served_at = "current") {
    const fs::path w = dir_->Path();
    const fs::path rel = w / ("rel-" + name);
    if (!fs::exists(rel)) {
      fs::create_directories(rel);
      for (const auto& v : releases) {
        const size_t colon = v.find(':');
        fs::copy(w / "rel" / v.substr(0, colon), rel / (colon == std::string::npos ? v : v.substr(colon + 1)),
                 fs::copy_options::recursive);
      }
    }
    std::string args = "publish --releases " + rel.string() + " --url " + nginx_->Url(served_at) + " --out " +
                       (fs::path(nginx_->Root()) / "trees" / name).string();
    if (!startup.empty()) {
      Write(w / (name + ".startup.json"), startup);
      args += " --startup " + (w / (name + ".startup.json")).string();
    }
    if (!more.empty()) args += " " + more;
    auto published = RunCorvid(args);
    EXPECT_EQ(published.status, 0) << published.err;
    const fs::path current = fs::path(nginx_->Root()) / "current";
    fs::remove(current);
    fs::create_directory_symlink(fs::path("trees") / name, current);
    return fs::path(nginx_->Root()) / "trees" / name;
  }

  // A copy of release `from` with `files` (path -> content) added.
  static void Variant(const std::string& name, const std::string& from, const std::map<std::string, std::string>& files) {
    const fs::path w = dir_->Path();
    if (fs::exists(w / "rel" / name)) return;
    fs::copy(w / "rel" / from, w / "rel" / name, fs::copy_options::recursive);
    for (const auto& [path, content] : files) Write(w / "rel" / name / path, content);
  }

  // Release `name`: the content of `from` with `files` (path under
  // Assets/Media -> text) replaced, bundled as the releases are.
  static void ContentVariant(const std::string& name, const std::string& from,
                             const std::map<std::string, std::string>& files) {
    const fs::path w = dir_->Path();
    if (fs::exists(w / "rel" / name)) return;
    fs::copy(w / "content" / from, w / "content" / name, fs::copy_options::recursive);
    for (const auto& [path, content] : files) Write(w / "content" / name / "Assets/Media" / path, content);
    Bundle(w / "content" / name, w / "rel" / name);
  }

  std::vector<std::string> RunArgs(const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {"run", "--game", (fs::path(dir_->Path()) / "game").string(),
                                     "--platform", "android", "--persistent", persistent_.Path(), "--fast"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  ClientRun Run(const std::string& until, std::vector<std::string> more = {}) {
    return RunClient(RunArgs(more), until);
  }

  size_t Gets(const std::string& uri) {
    size_t n = 0;
    for (const auto& line : nginx_->Requests(uri)) n += line.rfind("GET ", 0) == 0;
    return n;
  }
  std::vector<std::string> PatchArchivesLeft() {
    std::vector<std::string> left;
    for (auto& e : fs::directory_iterator(persistent_.Path()))
      if (e.path().filename().string().rfind("patch_", 0) == 0) left.push_back(e.path().filename().string());
    return left;
  }

  static inline std::unique_ptr<TempDir> dir_;
  static inline std::unique_ptr<NginxServer> nginx_;
  TempDir persistent_;
};


// Every file of a persistent folder but the preference store and the copy
// that staging keeps of the version before (for a withdrawal), by path.
inline std::map<std::string, std::string> ContentOf(const std::string& folder) {
  std::map<std::string, std::string> tree;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    const std::string rel = fs::relative(e.path(), folder).generic_string();
    if (e.is_regular_file() && rel.rfind("preferences.sqlite", 0) != 0 && rel.rfind("update_staging/", 0) != 0)
      tree[rel] = ReadText(e.path().string());
  }
  return tree;
}

}  // namespace corvid::test
