/*
 * Runs a text console on two file descriptors: a reader thread cuts the input into lines and hands
 * them to the game-thread queue, where each runs as Lua or as a console command, while log
 * messages can be echoed the other way. One Console object holds the state shared by the reader,
 * the log callback and the callers of Init and Shutdown. m_IsInit tells the reader to go on,
 * m_DeamonExited tells Shutdown that the reader has ended; only then are the pipe and converters
 * it uses closed.
 */
#include "tools/script_console.h"

#include <iconv.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "boot/game_thread_queue.h"
#include "boot/lua_manager.h"
#include "boot/service_hooks.h"
#include "platform/app/application.h"
#include "platform/core/log.h"
#include "platform/data/error.h"

namespace corvid {

namespace {

constexpr size_t kRecvBufSize = 1024;
constexpr const char* kChunkName = "Win32Console";

struct Console {
  std::atomic<bool> m_IsInit{false};
  // True while no reader runs, so that a Shutdown without one does not wait.
  std::atomic<bool> m_DeamonExited{true};
  ScriptConsole::Options options;
  int wake[2] = {-1, -1};  // written by Shutdown so that a pending read returns
  std::thread reader;
  int log_id = -1;
  // Guards writes to the output and the use of to_console, whose conversion state must not be
  // shared by two threads at once.
  std::mutex write_mutex;
  // The value iconv_open returns on failure; here it also means that text passes unconverted.
  iconv_t to_console = reinterpret_cast<iconv_t>(-1);
  iconv_t from_console = reinterpret_cast<iconv_t>(-1);
  LogLevel level = LogLevel::Info;  // echo filter set by --loglevel
  bool echo_none = false;
};

Console& C() {
  static Console c;
  return c;
}

std::string Convert(iconv_t cd, std::string_view in) {
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
  // Puts the converter back into its initial state, so that an earlier text cannot affect this
  // one.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string out;
  std::vector<char> buf(in.size() * 4 + 16);
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  while (src_left > 0) {
    char* dst = buf.data();
    size_t dst_left = buf.size();
    const size_t rc = iconv(cd, &src, &src_left, &dst, &dst_left);
    out.append(buf.data(), buf.size() - dst_left);
    if (rc == static_cast<size_t>(-1)) {
      // The buffer is full but already appended to out, and src stands at the first unread byte,
      // so the next round continues there.
      if (errno == E2BIG) continue;
      // A byte that does not convert is kept as it is rather than lost.
      out.push_back(*src);
      ++src;
      --src_left;
    }
  }
  return out;
}

void WriteRaw(std::string_view bytes) {
  Console& c = C();
  std::lock_guard<std::mutex> lock(c.write_mutex);
  size_t done = 0;
  while (done < bytes.size()) {
    // write may take only part of the bytes; done advances by what was taken and the loop sends
    // the rest.
    const ssize_t n = ::write(c.options.output_fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

std::string Trim(std::string_view s) {
  const size_t b = s.find_first_not_of(" \t\r\n\v\f");
  if (b == std::string_view::npos) return {};
  const size_t e = s.find_last_not_of(" \t\r\n\v\f");
  return std::string(s.substr(b, e - b + 1));
}

// Orders the levels for the echo filter, independent of the enumerator values. With the filter at
// Error (3), Assert (2) is dropped and Exception (4) passes.
int Rank(LogLevel l) {
  switch (l) {
    case LogLevel::Info: return 0;
    case LogLevel::Warning: return 1;
    case LogLevel::Assert: return 2;
    case LogLevel::Error: return 3;
    case LogLevel::Exception: return 4;
  }
  return 0;
}

void OnConsoleOutput(LogLevel level, std::string_view content) {
  Console& c = C();
  if (c.echo_none || Rank(level) < Rank(c.level)) return;
  std::string line(content);
  line += "\r\n";
  ScriptConsole::WriteConsole(line);
}

// Lines typed before the main-thread queue exists (the start-up is still on
// its way) wait here rather than being dropped.
void Dispatch(const std::string& line) {
  if (!GameThreadQueue::IsInited()) Log::Info("Console: the game is not running yet; the line waits for it");
  // A shutdown also ends this wait; otherwise Shutdown would wait forever for a reader stuck here.
  while (!GameThreadQueue::IsInited() && C().m_IsInit.load(std::memory_order_acquire))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The line is captured by value because the action can run after the caller's string is gone.
  GameThreadQueue::Dispatch([line] { ScriptConsole::OnConsoleInput(line); });
}

void ReadLines() {
  Console& c = C();
  char m_RecvBuf[kRecvBufSize];
  std::string pending;  // a pipe may carry several lines, or half of one, per read
  while (c.m_IsInit.load(std::memory_order_acquire)) {
    if (pending.empty()) WriteRaw(">");
    // There is no timeout: the reader sleeps until input or the wake byte arrives.
    pollfd fds[2] = {{c.options.input_fd, POLLIN, 0}, {c.wake[0], POLLIN, 0}};
    const int ready = ::poll(fds, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || (fds[1].revents & POLLIN) || !c.m_IsInit.load(std::memory_order_acquire)) break;
    const ssize_t n = ::read(c.options.input_fd, m_RecvBuf, sizeof m_RecvBuf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // poll returns at once for a closed descriptor and read then fails with EBADF, so going on
    // would spin.
    if (n == 0 || (n < 0 && (errno == EBADF || errno == EIO))) break;  // the input is gone
    if (n < 0) {
      Log::Error("Console daemon receive a error. code=" + std::to_string(errno));
      continue;
    }
    pending += Convert(c.from_console, std::string_view(m_RecvBuf, static_cast<size_t>(n)));
    size_t nl;
    // Reads of "a\nb" and "c\n" give the lines "a" and "bc"; Trim also removes the \r of a Windows
    // line end.
    while ((nl = pending.find('\n')) != std::string::npos) {
      Dispatch(Trim(pending.substr(0, nl)));
      pending.erase(0, nl + 1);
    }
  }
  // A last line without a line end is still handed on.
  if (!Trim(pending).empty()) Dispatch(Trim(pending));
  if (c.m_IsInit.load(std::memory_order_acquire)) {  // the input ended, not a shutdown
    const bool quits = c.options.exit_quits;
    WriteRaw(quits ? "\r\nconsole: end of input; the game quits\r\n" : "\r\nconsole: end of input; the game goes on\r\n");
    if (quits) GameThreadQueue::Dispatch([] { Application::Quit(); });
  }
}

// Nothing thrown on the reader may end the process: it is logged and the
// reader stops, leaving the game running without its console input.
void ConsoleDaemon() {
  try {
    ReadLines();
  } catch (const std::exception& e) {
    Log::Error(std::string("Console daemon stopped: ") + e.what());
  } catch (...) {
    Log::Error("Console daemon stopped: an unknown exception");
  }
  // Comes after the reader's last use of the shared state, on the normal path and after an
  // exception, because Shutdown frees that state once it sees true.
  C().m_DeamonExited.store(true, std::memory_order_release);
}

// Gives at least one part, even for an empty text, which OnConsoleCommand relies on. Two spaces in
// a row give an empty part: "--packet  show" has two arguments and is refused.
std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t sp = s.find(' ', start);
    parts.push_back(s.substr(start, sp == std::string::npos ? std::string::npos : sp - start));
    if (sp == std::string::npos) break;
    start = sp + 1;
  }
  return parts;
}

void WriteLine(const std::string& text) { ScriptConsole::WriteConsole(text + "\r\n"); }

void OnCommandHelp() { WriteLine(ScriptConsole::HelpText()); }

void OnCommandPacket(const std::vector<std::string>& arguments) {
  if (arguments.size() != 1 || (arguments[0] != "show" && arguments[0] != "hide")) {
    WriteLine("Invalid packet command.");
    OnCommandHelp();
    return;
  }
  const auto& hook = Services().network_enable_debug_info;
  if (!hook) {
    WriteLine("There is no network layer to show packets of.");
    return;
  }
  hook(arguments[0] == "show");
}

void OnCommandLogLevel(const std::vector<std::string>& arguments) {
  static const std::pair<const char*, LogLevel> kLevels[] = {
      {"error", LogLevel::Error}, {"assert", LogLevel::Assert}, {"warning", LogLevel::Warning},
      {"log", LogLevel::Info},    {"exception", LogLevel::Exception}};
  Console& c = C();
  // "none" is not a level, so it has its own flag; naming a level later clears it.
  if (arguments.size() == 1 && arguments[0] == "none") {
    c.echo_none = true;
    return;
  }
  for (const auto& [name, level] : kLevels) {
    if (arguments.size() == 1 && arguments[0] == name) {
      c.echo_none = false;
      c.level = level;
      return;
    }
  }
  WriteLine("Invalid log level");
  OnCommandHelp();
}

}  // namespace

const std::string& ScriptConsole::HelpText() {
  static const std::string text =
      "usage: [--help] [--clear] [--packet arg] [--loglevel arg]\r\n"
      "\r\n"
      "    help: Show help information\r\n"
      "\r\n"
      "    clear: Clear console screen\r\n"
      "\r\n"
      "    packet [show/hide]: Show/hide socket packet content\r\n"
      "\r\n"
      "    loglevel [none/error/assert/warning/log/exception]: Change console's output log level\r\n"
      "\r\n"
      "    stacktrace [enable/disable]: Enable/disable script stack trace";
  return text;
}

void ScriptConsole::WriteConsole(std::string_view content) {
  Console& c = C();
  std::string bytes;
  {
    // The lock ends before WriteRaw, which takes the same non-recursive mutex and would otherwise
    // deadlock.
    std::lock_guard<std::mutex> lock(c.write_mutex);
    bytes = Convert(c.to_console, content);
  }
  WriteRaw(bytes);
}

bool ScriptConsole::Init(const Options& options) {
  Console& c = C();
  // A second Init before Shutdown returns true and its options are ignored.
  if (c.m_IsInit.exchange(true)) return true;
  c.options = options;
  c.level = LogLevel::Info;
  c.echo_none = false;
  try {
    if (::pipe(c.wake) != 0) throw Error("can't create the console's wake pipe");
    if (!options.code_page.empty()) {
      c.to_console = iconv_open(options.code_page.c_str(), "UTF-8");
      c.from_console = iconv_open("UTF-8", options.code_page.c_str());
      if (c.to_console == reinterpret_cast<iconv_t>(-1) || c.from_console == reinterpret_cast<iconv_t>(-1))
        throw Error("unknown console code page " + options.code_page);
    }
    if (options.echo_log) c.log_id = Log::Subscribe(&OnConsoleOutput);
    // Cleared before the thread starts: done afterwards, it could overwrite the true of a reader
    // that had already ended, and Shutdown would never return.
    c.m_DeamonExited.store(false, std::memory_order_release);
    c.reader = std::thread(&ConsoleDaemon);
  } catch (const std::exception& e) {
    Log::Exception(std::string("ScriptConsole: ") + e.what());
    // When the failure came at the thread's creation, no reader exists to set this.
    c.m_DeamonExited.store(true);
    // Works on a half-built console, since each resource is tested for its unset value before it
    // is released.
    Shutdown();
    c.m_IsInit.store(false);
    return false;
  }
  return true;
}

void ScriptConsole::Shutdown() {
  Console& c = C();
  // Must precede the wake byte: a reader that woke with the flag still set would take the shutdown
  // for the end of input and might quit the game.
  c.m_IsInit.store(false, std::memory_order_release);
  if (c.wake[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(c.wake[1], &byte, 1);
  }
  while (!c.m_DeamonExited.load(std::memory_order_acquire)) {
    Log::Info("Waiting for console exit");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The thread object must be joined before the next Init assigns a new one; assigning over a
  // joinable thread ends the process.
  if (c.reader.joinable()) c.reader.join();
  if (c.log_id >= 0) Log::Unsubscribe(c.log_id);
  c.log_id = -1;
  for (int& fd : c.wake) {
    if (fd >= 0) ::close(fd);
    // Back to unset, so that a repeated Shutdown closes nothing twice.
    fd = -1;
  }
  for (iconv_t* cd : {&c.to_console, &c.from_console}) {
    if (*cd != reinterpret_cast<iconv_t>(-1)) iconv_close(*cd);
    *cd = reinterpret_cast<iconv_t>(-1);
  }
}

bool ScriptConsole::IsInit() { return C().m_IsInit.load(std::memory_order_acquire); }

void ScriptConsole::OnConsoleInput(const std::string& content) {
  if (content == "." || content == "。" || content == "cls") return;
  // Tested before the Lua state, so console commands work without one.
  if (content.rfind("--", 0) == 0) return OnConsoleCommand(content);
  if (!LuaManager::GetState()) {
    WriteLine("The Lua state is not running.");
    return;
  }
  // A leading ` or ' prints an expression: `1+2 runs as print(tostring(1+2)).
  if (!content.empty() && (content[0] == '`' || content[0] == '\'')) {
    LuaManager::DoString("print(tostring(" + content.substr(1) + "))", kChunkName);
    return;
  }
  LuaManager::DoString(content, kChunkName);
}

void ScriptConsole::OnConsoleCommand(const std::string& content) {
  std::vector<std::string> words = Split(content);
  const std::string command = words[0];
  words.erase(words.begin());
  if (command == "--help") {
    OnCommandHelp();
  } else if (command == "--packet") {
    OnCommandPacket(words);
  } else if (command == "--loglevel") {
    OnCommandLogLevel(words);
  } else {
    WriteLine("Unkown command.");
    OnCommandHelp();
  }
}

}  // namespace corvid
