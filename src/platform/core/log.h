#pragma once
// The engine log: every message has a level and goes to each subscriber. The
// host subscribes standard error; tests subscribe a LogCapture. Any thread may
// write; subscribers are called under the log's lock, in subscription order.
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace corvid {

enum class LogLevel { Info, Warning, Error, Exception, Assert };

const char* LogLevelName(LogLevel level);  // "info", "warning", ...

class Log {
 public:
  using Subscriber = std::function<void(LogLevel, std::string_view)>;

  static void Write(LogLevel level, std::string_view message);
  static void Info(std::string_view message) { Write(LogLevel::Info, message); }
  static void Warning(std::string_view message) { Write(LogLevel::Warning, message); }
  static void Error(std::string_view message) { Write(LogLevel::Error, message); }
  static void Exception(std::string_view message) { Write(LogLevel::Exception, message); }
  static void Assert(std::string_view message) { Write(LogLevel::Assert, message); }

  // Returns an id for Unsubscribe.
  static int Subscribe(Subscriber subscriber);
  static void Unsubscribe(int id);

  // One message per line on standard error: info as it is, other levels with
  // "warning: ", "error: ", ... in front; line breaks inside a message become "\n".
  // A person reading a terminal (the script console) gets a multi-line
  // message as indented lines; a log file keeps one message a line ("\n").
  static int SubscribeStderr(bool keep_line_breaks = false);
};

// Collects every message written while it lives (tests).
class LogCapture {
 public:
  struct Line {
    LogLevel level;
    std::string text;
  };
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<Line> Lines() const;
  std::vector<std::string> Texts() const;                  // every text in order
  std::vector<std::string> Texts(LogLevel level) const;    // only that level
  bool Contains(std::string_view needle) const;            // any text contains needle
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
  int id_;
};

}  // namespace corvid
