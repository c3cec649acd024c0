#pragma once
// What a person sees of the update screens while the engine runs headless.
// The screens (loading screen, message box, announcement) report here what
// they show; the installed presenter shows it: nothing by default (tests),
// the terminal in `corvid run` (TerminalScreen). Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvid {

// A message box as it stands when shown.
struct BoxView {
  std::string title;
  std::string content;
  std::vector<std::string> buttons;  // the labels of the shown buttons, in order
  // Presses button i of `buttons` (does nothing once the box is gone).
  std::function<void(size_t index)> press;
};

class HostScreen {
 public:
  virtual ~HostScreen() = default;

  // The loading screen changed (only called on a change): its tip line, its
  // progress text and its bar value in 0..1.
  virtual void LoadingShown(std::string_view tips, std::string_view progress, float value) {}
  virtual void LoadingHidden() {}
  // A box was shown; `id` is new for every showing, until BoxHidden(id).
  virtual void BoxShown(uint64_t id, const BoxView& box) {}
  virtual void BoxHidden(uint64_t id) {}
  virtual void AnnouncementShown(std::string_view text) {}
  // Once a frame, from the host's loop: typed answers, pending presses.
  virtual void Frame() {}

  // The presenter in use (never null) and its replacement; null puts back
  // the one that shows nothing.
  static HostScreen& Current();
  static void Install(std::unique_ptr<HostScreen> screen);
};

}  // namespace corvid
