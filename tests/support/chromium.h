#pragma once
// Debian's chromium, headless, with a throw-away profile and everything that
// would reach past this machine switched off, for tests of the pages we write.
// A page is opened from disk (file://), so nothing is served.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/corvid_command.h"

namespace corvid::test_support {

inline const char* ChromiumPath() { return "/usr/bin/chromium"; }
inline bool ChromiumInstalled() { return std::filesystem::exists(ChromiumPath()); }

// Single quotes for the shell.
inline std::string ShellQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs chromium with `args` (shell text) on `url`, bounded by `seconds`;
// standard output is kept (the DOM for --dump-dom), its chatter dropped.
inline CommandResult RunChromium(const std::string& args, const std::string& url, int seconds = 90) {
  static int runs = 0;
  const std::filesystem::path profile = std::filesystem::temp_directory_path() /
                                        ("corvid-chromium-" + std::to_string(::getpid()) + "-" +
                                         std::to_string(++runs));
  std::filesystem::create_directories(profile);
  std::string command = "timeout " + std::to_string(seconds) + " " + ChromiumPath() +
                        " --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking"
                        " --disable-component-update --disable-sync --user-data-dir=" +
                        ShellQuote(profile.string());
  if (::geteuid() == 0) command += " --no-sandbox";  // chromium refuses root otherwise
  command += " " + args + " " + ShellQuote(url) + " 2>/dev/null";
  CommandResult r;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, n);
    const int raw = ::pclose(pipe);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  std::error_code ec;
  std::filesystem::remove_all(profile, ec);
  return r;
}

inline std::string FileUrl(const std::string& path) {
  return "file://" + std::filesystem::absolute(path).string();
}

}  // namespace corvid::test_support
