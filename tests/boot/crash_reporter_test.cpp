/*
 * Checks that a crash leaves one readable report and still kills the process. Each test arms the
 * reporter and crashes inside EXPECT_EXIT's child process, then the parent reads the report from a
 * temporary folder that outlives the child.
 */
#include "boot/crash_reporter.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <stdexcept>
#include <thread>

#include "boot/client_util.h"
#include "boot/path_util.h"
#include "support/temp_dir.h"

namespace corvid {
namespace {

// Gives an empty string unless there is exactly one report, so both a missing and a second report
// fail the searches that follow.
std::string ReportIn(const std::string& folder) {
  const auto files = PathUtil::GetFiles(folder, "crash_*.txt");
  return files.size() == 1 ? ClientUtil::ReadFile(files[0]) : std::string();
}

void Arm(const std::string& folder) {
  CrashReporter::SetDebugMode(false);
  CrashReporter::SetReportFolder(folder);
  CrashReporter::Init("0123456789");
  CrashReporter::EnableExceptionCatch();
}

TEST(CrashReporterDeathTest, FatalSignalWritesAReportAndKillsWithTheSignal) {
  test::TempDir dir;
  EXPECT_EXIT(
      {
        Arm(dir.File("reports"));
        ::raise(SIGSEGV);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  const std::string report = ReportIn(dir.File("reports"));
  EXPECT_NE(report.find("app id: 0123456789"), std::string::npos) << report;
  EXPECT_NE(report.find("reason: fatal signal SIGSEGV"), std::string::npos) << report;
  EXPECT_NE(report.find("stack:\n"), std::string::npos) << report;
}

TEST(CrashReporterDeathTest, UnhandledExceptionIsReportedWithItsMessage) {
  test::TempDir dir;
  // An exception that leaves a thread's function calls std::terminate, which ends in SIGABRT.
  EXPECT_EXIT(
      {
        Arm(dir.File("reports"));
        std::thread([] { throw std::runtime_error("worker gave up"); }).join();
      },
      ::testing::KilledBySignal(SIGABRT), "");
  const std::string report = ReportIn(dir.File("reports"));
  EXPECT_NE(report.find("reason: unhandled exception (std::terminate): worker gave up"), std::string::npos) << report;
  // The abort after std::terminate raises a signal of its own, which must not replace or extend
  // the report.
  EXPECT_EQ(report.find("SIGABRT"), std::string::npos) << "one report, not two";
}

}  // namespace
}  // namespace corvid
