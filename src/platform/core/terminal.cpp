/*
 * Keeps a status line as the last line on a terminal while log lines scroll above it. WriteLine
 * and SetStatus each build their whole output first and pass it on in a single Emit call, under
 * one mutex that also guards the shared state.
 */
#include "platform/core/terminal.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace corvid {

namespace {

struct State {
  std::mutex mutex;
  int tty = -1;  // -1 not decided yet
  std::string status;
  Terminal::Sink sink = nullptr;
};
State& S() {
  static State* s = new State();  // outlives static destructors that still log
  return *s;
}

void Emit(State& s, std::string_view bytes) {
  // The sink runs with the lock held, so it must not call WriteLine or SetStatus.
  if (s.sink) {
    s.sink(bytes);
    return;
  }
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  std::fflush(stderr);
}

bool TtyLocked(State& s) {
  if (s.tty < 0) s.tty = ::isatty(STDERR_FILENO) ? 1 : 0;
  return s.tty == 1;
}

constexpr std::string_view kClearLine = "\r\033[K";

}  // namespace

bool Terminal::IsTty() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  return TtyLocked(s);
}

void Terminal::SetTtyForTesting(bool tty) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.tty = tty ? 1 : 0;
}

void Terminal::SetSinkForTesting(Sink sink) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.sink = sink;
}

void Terminal::WriteLine(std::string_view line) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  std::string out;
  out.reserve(line.size() + s.status.size() + 8);
  // With no status or no terminal, the line goes out plain, without control bytes.
  const bool redraw = !s.status.empty() && TtyLocked(s);
  if (redraw) out += kClearLine;
  out += line;
  out += '\n';
  if (redraw) out += s.status;
  Emit(s, out);
}

void Terminal::SetStatus(std::string_view line) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  if (line == s.status) return;
  s.status.assign(line);
  // The text is stored even when nothing is drawn.
  if (!TtyLocked(s)) return;
  std::string out(kClearLine);
  out += s.status;
  Emit(s, out);
}

const std::string& Terminal::Status() { return S().status; }

}  // namespace corvid
