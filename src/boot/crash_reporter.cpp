/*
 * Writes one crash report per process when a fatal signal arrives, an exception goes unhandled or
 * the host asks for it. The setters keep their values in a shared agent and copy them into fixed
 * buffers, which the report writer reads without allocating. The signal and terminate handlers
 * both end in that writer, and an atomic flag lets only the first caller through. Settings made
 * after a report has been written no longer reach it.
 */
#include "boot/crash_reporter.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>

#include "boot/exception_text.h"
#include "platform/core/log.h"

namespace corvid {

namespace {

// Everything a signal handler reads is prepared here beforehand, in fixed
// buffers: a handler may not allocate.
struct Agent {
  bool debug = false;
  bool catching = false;
  std::string app_id;
  std::string folder;
  char app_id_buf[128] = {};
  char folder_buf[1024] = {};
  char path_buf[1100] = {};
  std::atomic<bool> reported{false};
};

Agent& A() {
  static Agent* agent = new Agent;  // never destroyed: handlers may run during exit
  return *agent;
}

// Cuts text that is too long and still ends it with a zero: a 200-character id in a 128-byte
// buffer keeps 127 characters. The size must be at least 1, or size - 1 wraps around.
void Copy(char* dst, size_t size, const std::string& src) {
  const size_t n = std::min(size - 1, src.size());
  std::memcpy(dst, src.data(), n);
  dst[n] = '\0';
}

// Must run after each change to the id or folder, since the report writer sees only these copies.
// The process id in the file name is the one at the time of copying.
void PreparePaths() {
  Agent& a = A();
  Copy(a.app_id_buf, sizeof a.app_id_buf, a.app_id);
  Copy(a.folder_buf, sizeof a.folder_buf, a.folder);
  Copy(a.path_buf, sizeof a.path_buf, CrashReporter::ReportPath());
}

// write may take only part of the text, so the loop goes on from where it stopped. An interrupted
// call is repeated; other errors end the output quietly, as a failing process has nowhere to
// report them.
void WriteAll(int fd, const char* text, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, text, n);
    if (w <= 0) {
      if (w < 0 && errno == EINTR) continue;
      return;
    }
    text += w;
    n -= static_cast<size_t>(w);
  }
}
void WriteStr(int fd, const char* text) { WriteAll(fd, text, std::strlen(text)); }

// Fills the buffer from its end, because digits come out lowest first: 305 stores 5, 0, 3 at
// indexes 23, 22, 21 and writes three bytes from 21. The do loop prints "0" for zero, and negating
// as unsigned also handles the smallest long long.
void WriteNumber(int fd, long long value) {
  char buf[24];
  int i = sizeof buf;
  const bool negative = value < 0;
  unsigned long long v = negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  do {
    buf[--i] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0 && i > 1);
  if (negative) buf[--i] = '-';
  WriteAll(fd, buf + i, sizeof buf - i);
}

// Async-signal-safe: open, write, backtrace_symbols_fd (its libgcc is loaded
// ahead by EnableExceptionCatch), close.
void WriteReportSafe(const char* reason, const char* detail) {
  Agent& a = A();
  // The exchange both tests and sets the flag, so of two threads failing together one writes and
  // the other returns. The flag stays set even when the file cannot be opened.
  if (a.reported.exchange(true)) return;
  // Creates only the last folder level. The result is ignored because the folder usually exists
  // already; if it is unusable, the open below fails.
  if (a.folder_buf[0] != '\0') ::mkdir(a.folder_buf, 0755);
  const int fd = ::open(a.path_buf[0] ? a.path_buf : "crash_report.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  WriteStr(fd, "time: ");
  WriteNumber(fd, static_cast<long long>(::time(nullptr)));
  WriteStr(fd, " (seconds since 1970-01-01 UTC)\napp id: ");
  WriteStr(fd, a.app_id_buf);
  WriteStr(fd, "\nreason: ");
  WriteStr(fd, reason);
  if (detail && detail[0]) {
    WriteStr(fd, ": ");
    WriteStr(fd, detail);
  }
  WriteStr(fd, "\nstack:\n");
  void* frames[64];
  const int count = ::backtrace(frames, 64);
  ::backtrace_symbols_fd(frames, count, fd);
  ::close(fd);
}

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

const char* SignalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "fatal signal SIGSEGV (invalid memory access)";
    case SIGBUS: return "fatal signal SIGBUS (bus error)";
    case SIGFPE: return "fatal signal SIGFPE (arithmetic error)";
    case SIGILL: return "fatal signal SIGILL (illegal instruction)";
    case SIGABRT: return "fatal signal SIGABRT (abort)";
    default: return "fatal signal";
  }
}

// The signal is blocked while its handler runs, so the raised one stays pending and ends the
// process once this function returns.
void OnSignal(int sig) {
  WriteReportSafe(SignalName(sig), nullptr);
  // Die of the same signal, so that the exit status and core dump stay true.
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void OnTerminate() {
  std::string detail = "no active exception";
  if (std::current_exception()) {
    try {
      // Rethrows the active exception so that it can be described from inside a catch block.
      throw;
    } catch (...) {
      const ExceptionText e = DescribeCurrentException();
      detail = e.message;
    }
  }
  WriteReportSafe("unhandled exception (std::terminate)", detail.c_str());
  std::abort();  // the SIGABRT handler finds the report written and only re-raises
}

}  // namespace

void CrashReporter::SetDebugMode(bool debug) { A().debug = debug; }
bool CrashReporter::DebugMode() { return A().debug; }

void CrashReporter::Init(std::string_view app_id) {
  A().app_id = std::string(app_id);
  PreparePaths();
}

const std::string& CrashReporter::AppId() { return A().app_id; }

void CrashReporter::SetReportFolder(std::string folder) {
  A().folder = std::move(folder);
  PreparePaths();
}

std::string CrashReporter::ReportPath() {
  const std::string& folder = A().folder;
  const std::string name = "crash_" + std::to_string(::getpid()) + ".txt";
  return folder.empty() ? name : folder + "/" + name;
}

void CrashReporter::EnableExceptionCatch() {
  Agent& a = A();
  PreparePaths();
  // A repeated call refreshes the buffers but does not install the handlers again.
  if (a.catching) return;
  a.catching = true;
  void* warm[1];
  ::backtrace(warm, 1);  // loads the unwinder now, not inside a signal handler
  std::set_terminate(OnTerminate);
  // An alternate stack, so that a stack overflow can still be reported.
  static char* alt_stack = new char[64 * 1024];
  stack_t ss{};
  ss.ss_sp = alt_stack;
  ss.ss_size = 64 * 1024;
  ::sigaltstack(&ss, nullptr);
  struct sigaction sa{};
  sa.sa_handler = OnSignal;
  // SA_ONSTACK makes the handler use the alternate stack set above. SA_RESETHAND restores the
  // default action on entry, so the same signal cannot run the handler twice.
  sa.sa_flags = SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&sa.sa_mask);
  for (int sig : kSignals) ::sigaction(sig, &sa, nullptr);
}

bool CrashReporter::ExceptionCatchEnabled() { return A().catching; }

void CrashReporter::Log(std::string_view text) { corvid::Log::Info("[CrashReporter] " + std::string(text)); }

// This uses up the single report: a crash afterwards writes nothing more.
void CrashReporter::WriteReport(std::string_view reason) {
  const std::string r(reason);
  WriteReportSafe(r.c_str(), nullptr);
}

}  // namespace corvid
