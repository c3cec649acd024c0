#pragma once
// The crash-reporting agent: when its capture is enabled, an unhandled C++
// exception (terminate) or a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT) writes a crash report into the report folder before the process
// ends: the time, the application id, the reason and the stack of the thread
// that failed, as far as the platform gives it. One report per process.
//
// Configure on the main thread at start-up; the handlers themselves run on
// whichever thread fails and only use async-signal-safe calls.
#include <string>
#include <string_view>

namespace corvid {

class CrashReporter {
 public:
  static void SetDebugMode(bool debug);
  static bool DebugMode();
  // Records the application id that every report names.
  static void Init(std::string_view app_id);
  static const std::string& AppId();
  // Where reports go (the persistent folder); created when a report is written.
  static void SetReportFolder(std::string folder);
  // Installs the terminate handler and the fatal-signal handlers (idempotent).
  static void EnableExceptionCatch();
  static bool ExceptionCatchEnabled();
  // The agent's own log: an information line "[CrashReporter] " + text.
  static void Log(std::string_view text);

  // The report file of this process: <folder>/crash_<pid>.txt.
  static std::string ReportPath();
  // Writes a report now (what the handlers do); for tests and the host.
  static void WriteReport(std::string_view reason);
};

}  // namespace corvid
