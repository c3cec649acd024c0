#pragma once
// Standard error shared by the log and a status line. While a status line is
// shown on a terminal, each log line first clears it and then draws it again
// below, so that the line stays at the bottom and is redrawn in place. When
// standard error is no terminal, SetStatus draws nothing: the caller writes
// log lines instead. Any thread; one lock orders all writes.
#include <string>
#include <string_view>

namespace corvid {

class Terminal {
 public:
  // Standard error is a terminal (decided once; tests may override).
  static bool IsTty();
  static void SetTtyForTesting(bool tty);

  // One complete line (without its line break) to standard error.
  static void WriteLine(std::string_view line);
  // The status line, drawn in place on a terminal; "" removes it.
  static void SetStatus(std::string_view line);
  static const std::string& Status();  // what is shown now (main thread)
  // Writes go here instead of standard error (tests; null: standard error).
  using Sink = void (*)(std::string_view bytes);
  static void SetSinkForTesting(Sink sink);
};

}  // namespace corvid
