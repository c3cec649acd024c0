/*
 * Shows loading progress, message boxes and announcements on a terminal or in the log, and answers
 * the boxes from scripted labels or typed numbers. LoadingShown stores the state and DrawLoading
 * puts it out at a limited rate; what is held back stays marked dirty until a later Frame.
 * BoxShown keeps a copy of each box and queues a scripted label for it if one is left. Frame must
 * run regularly, since it draws held-back progress, presses queued labels and reads the keys.
 */
#include "platform/ui/terminal_screen.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "platform/core/log.h"
#include "platform/core/terminal.h"
#include "platform/core/time.h"

namespace corvid {

namespace {

// The cycling dots make every refresh a new tip; a change of tip is a change
// of the text before them.
std::string_view WithoutDots(std::string_view tip) {
  while (!tip.empty() && tip.back() == '.') tip.remove_suffix(1);
  // "Loading." and "Loading..." both become "Loading"; a tip of dots alone becomes empty.
  return tip;
}

// Numbers start at 1, as in "[1] OK  [2] Cancel"; ReadKeys takes the one off again.
std::string ButtonLine(const BoxView& box) {
  std::string line;
  for (size_t i = 0; i < box.buttons.size(); ++i) {
    if (i) line += "  ";
    // Appended piece by piece: GCC 12 takes "[" + a temporary string for an
    // overlapping copy of 2^63 bytes (a false -Wrestrict).
    line += '[';
    line += std::to_string(i + 1);
    line += "] ";
    line += box.buttons[i];
  }
  return line;
}

std::string ButtonList(const BoxView& box) {
  std::string list;
  for (size_t i = 0; i < box.buttons.size(); ++i) list += (i ? ", \"" : "\"") + box.buttons[i] + "\"";
  return list.empty() ? "none" : list;
}

}  // namespace

TerminalScreen::TerminalScreen(Options options) : options_(std::move(options)) {
  if (!options_.matches) options_.matches = [](std::string_view label, std::string_view wanted) { return label == wanted; };
  // Keys need a person on both sides: standard input to type on and a terminal that shows the
  // prompt.
  keys_ = options_.read_keys && ::isatty(STDIN_FILENO) && Terminal::IsTty();
}

TerminalScreen::~TerminalScreen() { Terminal::SetStatus(""); }

std::string TerminalScreen::StatusLine(std::string_view tips, std::string_view progress, float value) {
  // NaN is caught first because clamp would let it through, and converting it to int is undefined.
  // Rounding down keeps the bar short of full until the value reaches 1: 0.99 fills 19 of 20
  // cells.
  const float v = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
  const int filled = static_cast<int>(std::floor(v * kBarWidth));
  std::string line(tips);
  if (!progress.empty()) {
    if (!line.empty()) line += ' ';
    line += progress;
  }
  line += " [";
  line.append(static_cast<size_t>(filled), '#');
  line.append(static_cast<size_t>(kBarWidth - filled), '-');
  line += ']';
  return line;
}

void TerminalScreen::LoadingShown(std::string_view tips, std::string_view progress, float value) {
  // Compared before tips_ is overwritten; afterwards the two would always be equal.
  const bool new_tip = WithoutDots(tips) != WithoutDots(tips_);
  tips_.assign(tips);
  progress_.assign(progress);
  value_ = value;
  loading_dirty_ = true;
  DrawLoading(new_tip);
}

void TerminalScreen::DrawLoading(bool force) {
  if (!loading_dirty_) return;
  const double now = Time::RealtimeSinceStartup();
  if (Terminal::IsTty()) {
    // Returning here leaves loading_dirty_ set, so a later Frame draws the newest state once the
    // interval has passed.
    if (!force && now - last_draw_ < 1.0 / kRedrawsPerSecond) return;
    // A screen that has shown nothing yet (no tip, no text, an empty bar) takes no line.
    const bool blank = tips_.empty() && progress_.empty() && !(value_ > 0.0f);
    Terminal::SetStatus(blank ? std::string() : StatusLine(tips_, progress_, value_));
  } else {
    // A log line for a new tip; for progress alone a few a second, and the
    // end of the bar always.
    const std::string_view tip = WithoutDots(tips_);
    const bool finished = value_ >= 1.0f;
    if (tip == written_tip_) {
      if (progress_ == written_progress_) {
        loading_dirty_ = false;  // only the dots moved
        return;
      }
      // The first full bar under a tip skips the rate limit, so the end of loading is not lost
      // from the log.
      const bool first_finish = finished && !written_finished_;
      if (!first_finish && now - last_draw_ < 1.0 / kProgressLinesPerSecond) return;
    }
    written_tip_.assign(tip);
    written_progress_ = progress_;
    written_finished_ = finished;
    Log::Info("loading: " + StatusLine(tip, progress_, value_));
  }
  last_draw_ = now;
  loading_dirty_ = false;
}

void TerminalScreen::LoadingHidden() {
  loading_dirty_ = false;
  tips_.clear();
  progress_.clear();
  // Forgetting what was written lets a later loading screen with the same tip get its log line at
  // once.
  written_tip_.clear();
  written_progress_.clear();
  written_finished_ = false;
  Terminal::SetStatus("");
}

void TerminalScreen::BoxShown(uint64_t id, const BoxView& box) {
  boxes_[id] = box;
  Log::Info("message box: " + box.title + (box.title.empty() ? "" : ": ") + box.content);
  Log::Info("  " + ButtonLine(box) + (keys_ && !box.buttons.empty() ? "  (type a number and Enter)" : ""));
  if (!options_.presses.empty()) {
    // The frame number makes the press wait for a later frame. The label is used up even if the
    // box hides before it is pressed.
    pending_.push_back({id, std::move(options_.presses.front()), Time::FrameCount()});
    options_.presses.pop_front();
  }
}

void TerminalScreen::BoxHidden(uint64_t id) {
  boxes_.erase(id);
  // A press still waiting for this box goes with it.
  std::erase_if(pending_, [id](const Pending& p) { return p.box == id; });
}

void TerminalScreen::AnnouncementShown(std::string_view text) { Log::Info("announcement: " + std::string(text)); }

void TerminalScreen::PressScripted(const Pending& p) {
  auto it = boxes_.find(p.box);
  // The box may have been hidden since its label was queued; then there is nothing to press.
  if (it == boxes_.end()) return;
  const BoxView box = it->second;  // pressing may show or hide boxes
  for (size_t i = 0; i < box.buttons.size(); ++i) {
    if (options_.matches(box.buttons[i], p.label)) {
      Log::Info("--press " + p.label + ": pressing \"" + box.buttons[i] + "\"");
      if (box.press) box.press(i);
      return;
    }
  }
  const std::string message = "--press " + p.label + ": the box \"" + box.content + "\" has no button \"" + p.label +
                              "\" (its buttons: " + ButtonList(box) + ")";
  // The host decides what a missing button means; without a handler it is only logged and the box
  // stays open.
  if (options_.fail) options_.fail(message);
  else Log::Error(message);
}

void TerminalScreen::ReadKeys() {
  if (boxes_.empty()) return;
  // A timeout of 0 makes poll return at once, so the frame never waits for typing.
  pollfd fd{STDIN_FILENO, POLLIN, 0};
  while (::poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN)) {
    char buf[256];
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) {
      keys_ = false;  // end of input: nobody is typing any more
      return;
    }
    typed_.append(buf, static_cast<size_t>(n));
    // Keeps the last 4096 bytes, so input without a newline cannot grow the buffer without end.
    if (typed_.size() > 4096) typed_.erase(0, typed_.size() - 4096);
  }
  for (size_t nl; (nl = typed_.find('\n')) != std::string::npos;) {
    std::string line = typed_.substr(0, nl);
    typed_.erase(0, nl + 1);
    // An earlier line in this loop may have closed the last box; the lines after it are dropped.
    if (boxes_.empty()) continue;
    // The map is ordered by id, so the last entry has the highest one. It is copied because the
    // press may erase it.
    const BoxView box = std::prev(boxes_.end())->second;  // the newest box answers
    size_t used = 0;
    long choice = 0;
    try {
      // stol throws for text without a number or one out of range, and used = 0 then rejects the
      // line. "2\r" passes, while "2x" fails because used stops before the end.
      choice = std::stol(line, &used);
    } catch (...) {
      used = 0;
    }
    while (used < line.size() && (line[used] == ' ' || line[used] == '\r')) ++used;
    if (used == 0 || used != line.size() || choice < 1 || static_cast<size_t>(choice) > box.buttons.size()) {
      Log::Info("type a number from 1 to " + std::to_string(box.buttons.size()) + " and Enter");
      continue;
    }
    if (box.press) box.press(static_cast<size_t>(choice - 1));
  }
}

void TerminalScreen::Frame() {
  DrawLoading(false);
  const int64_t frame = Time::FrameCount();
  // A box shown in frame 10 is pressed in frame 11 at the earliest. A box that opens during a
  // press is queued with the current frame, which ends the loop.
  while (!pending_.empty() && pending_.front().frame < frame) {
    // Taken off the queue before pressing, since the press may hide boxes and so change pending_.
    const Pending p = std::move(pending_.front());
    pending_.pop_front();
    PressScripted(p);
  }
  if (keys_) ReadKeys();
}

}  // namespace corvid
