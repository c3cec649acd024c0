#pragma once
// Progress of long work for a person at a terminal: one line on standard
// error, redrawn in place ("bundle 3/12: ui_main") and cleared when the work
// ends. Nothing at all when standard error is not a terminal, so logs and
// scripts see only the results.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace corvid::app {

class Progress {
 public:
  Progress(std::string what, size_t total) : what_(std::move(what)), total_(total), on_(::isatty(2) == 1) {}
  ~Progress() {
    if (on_ && shown_) std::fputs("\r\033[K", stderr);
  }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // The next item begins.
  void Step(std::string_view item) {
    ++done_;
    if (!on_) return;
    std::fprintf(stderr, "\r\033[K%s %zu/%zu: %.*s", what_.c_str(), done_, total_, static_cast<int>(item.size()),
                 item.data());
    std::fflush(stderr);
    shown_ = true;
  }

 private:
  std::string what_;
  size_t total_;
  size_t done_ = 0;
  bool on_;
  bool shown_ = false;
};

}  // namespace corvid::app
