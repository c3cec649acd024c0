#pragma once
// The update screens on a terminal (`corvid run`). The loading screen is one
// status line on standard error: redrawn in place when that is a terminal
// (tip, percentage, a bar), otherwise a log line per change of tip, with
// progress lines at most kProgressLinesPerSecond. A message box prints its
// title, text and numbered buttons; on a terminal the person presses one by
// typing its number and Enter. Scripted answers (`--press LABEL`) press a
// button of each box that shows, one frame after it shows. Main thread.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/ui/host_screen.h"

namespace corvid {

class TerminalScreen : public HostScreen {
 public:
  struct Options {
    // One label for each box that shows, in order; a box with none left waits.
    std::deque<std::string> presses;
    // Whether a button's label answers to a scripted label (by default the
    // same text; the host adds the label's translation).
    std::function<bool(std::string_view label, std::string_view wanted)> matches;
    // Typed numbers from standard input when it is a terminal.
    bool read_keys = true;
    // A scripted label that the box has no button for: the run cannot go on.
    std::function<void(const std::string& message)> fail;
  };
  static constexpr double kProgressLinesPerSecond = 4;
  static constexpr double kRedrawsPerSecond = 20;
  static constexpr int kBarWidth = 20;

  explicit TerminalScreen(Options options);
  ~TerminalScreen() override;

  void LoadingShown(std::string_view tips, std::string_view progress, float value) override;
  void LoadingHidden() override;
  void BoxShown(uint64_t id, const BoxView& box) override;
  void BoxHidden(uint64_t id) override;
  void AnnouncementShown(std::string_view text) override;
  void Frame() override;

  // The status line for a loading state: "开始加载.. 10% [##------------------]".
  static std::string StatusLine(std::string_view tips, std::string_view progress, float value);

 private:
  struct Pending {
    uint64_t box;
    std::string label;
    int64_t frame;  // pressed on a later frame
  };
  void DrawLoading(bool force);
  void PressScripted(const Pending& p);
  void ReadKeys();
  bool keys_ = false;

  Options options_;
  std::map<uint64_t, BoxView> boxes_;
  std::deque<Pending> pending_;
  std::string typed_;
  // Loading state: what is shown now and what was last drawn or written.
  std::string tips_, progress_;
  float value_ = 0;
  bool loading_dirty_ = false;
  std::string written_tip_, written_progress_;
  bool written_finished_ = false;
  double last_draw_ = -1e9;
};

}  // namespace corvid
