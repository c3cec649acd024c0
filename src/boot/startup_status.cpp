/*
 * Keeps the first fatal start-up error in one process-wide slot and logs each one, so that
 * follow-up failures do not hide the cause.
 */
#include "boot/startup_status.h"

#include "platform/core/log.h"
#include "platform/core/process_state.h"

namespace corvid {

namespace {
std::optional<std::string>& Slot() {
  static std::optional<std::string> failure;
  return failure;
}
}  // namespace

void StartupStatus::Fail(const std::string& message) {
  Log::Error(message);
  if (!Slot()) Slot() = message;
}

const std::optional<std::string>& StartupStatus::Failure() { return Slot(); }

void StartupStatus::Reset() { Slot().reset(); }
CORVID_PROCESS_RESET(StartupStatus, &StartupStatus::Reset);

}  // namespace corvid
