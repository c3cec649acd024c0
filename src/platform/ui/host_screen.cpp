/*
 * Keeps the one installed presenter, creating a silent default on first use.
 */
#include "platform/ui/host_screen.h"

namespace corvid {

namespace {
std::unique_ptr<HostScreen>& Slot() {
  static std::unique_ptr<HostScreen> screen = std::make_unique<HostScreen>();
  return screen;
}
}  // namespace

HostScreen& HostScreen::Current() { return *Slot(); }

// The previous presenter is destroyed here, so references obtained from Current() must not be kept
// across a call.
void HostScreen::Install(std::unique_ptr<HostScreen> screen) {
  Slot() = screen ? std::move(screen) : std::make_unique<HostScreen>();
}

}  // namespace corvid
