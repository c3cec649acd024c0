#pragma once
// Why the start-up failed, for the host: the launcher and the boot routine
// record the first fatal error here (and write it to the log); the host ends
// the run with a non-zero status naming it. Main thread.
#include <optional>
#include <string>

namespace corvid {

class StartupStatus {
 public:
  // Keeps the first failure; later ones only go to the log.
  static void Fail(const std::string& message);
  static const std::optional<std::string>& Failure();
  static void Reset();
};

}  // namespace corvid
