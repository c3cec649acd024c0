#include "platform/core/log.h"

#include <cstdio>

#include "platform/core/terminal.h"

namespace corvid {

namespace {
struct Registry {
  std::recursive_mutex mutex;  // a subscriber may log again
  std::vector<std::pair<int, Log::Subscriber>> subscribers;
  int next_id = 1;
  // A subscriber may subscribe or unsubscribe (itself too) while a message is
  // handed out: removals leave an empty slot until the outermost Write ends.
  int dispatching = 0;
  bool holes = false;
};
Registry& GetRegistry() {
  static Registry* registry = new Registry();  // outlives static destructors that still log
  return *registry;
}
}  // namespace

const char* LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
    case LogLevel::Exception: return "exception";
    case LogLevel::Assert: return "assert";
  }
  return "?";
}

void Log::Write(LogLevel level, std::string_view message) {
  auto& r = GetRegistry();
  std::lock_guard lock(r.mutex);
  ++r.dispatching;
  struct Done {
    Registry& r;
    ~Done() {
      if (--r.dispatching == 0 && r.holes) {
        std::erase_if(r.subscribers, [](const auto& s) { return s.first == 0; });
        r.holes = false;
      }
    }
  } done{r};
  const size_t n = r.subscribers.size();  // those who subscribe meanwhile start with the next message
  for (size_t i = 0; i < n; ++i) {
    if (r.subscribers[i].first == 0) continue;
    // A copy: the list may grow (and move) while this one runs.
    const Log::Subscriber fn = r.subscribers[i].second;
    fn(level, message);
  }
}

int Log::Subscribe(Subscriber subscriber) {
  auto& r = GetRegistry();
  std::lock_guard lock(r.mutex);
  int id = r.next_id++;
  r.subscribers.emplace_back(id, std::move(subscriber));
  return id;
}

void Log::Unsubscribe(int id) {
  auto& r = GetRegistry();
  std::lock_guard lock(r.mutex);
  if (r.dispatching == 0) {
    std::erase_if(r.subscribers, [id](const auto& s) { return s.first == id; });
    return;
  }
  for (auto& s : r.subscribers) {
    if (s.first == id) {
      s.first = 0;
      r.holes = true;
    }
  }
}

int Log::SubscribeStderr(bool keep_line_breaks) {
  return Subscribe([keep_line_breaks](LogLevel level, std::string_view message) {
    std::string line;
    line.reserve(message.size() + 16);
    if (level != LogLevel::Info) {
      line += LogLevelName(level);
      line += ": ";
    }
    for (char c : message) {
      if (c == '\n') line += keep_line_breaks ? "\n    " : "\\n";
      else if (c != '\r') line += c;
    }
    Terminal::WriteLine(line);  // keeps a status line below the log
  });
}

LogCapture::LogCapture() {
  id_ = Log::Subscribe([this](LogLevel level, std::string_view text) {
    std::lock_guard lock(mutex_);
    lines_.push_back({level, std::string(text)});
  });
}

LogCapture::~LogCapture() { Log::Unsubscribe(id_); }

std::vector<LogCapture::Line> LogCapture::Lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::vector<std::string> LogCapture::Texts() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (auto& l : lines_) out.push_back(l.text);
  return out;
}

std::vector<std::string> LogCapture::Texts(LogLevel level) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (auto& l : lines_)
    if (l.level == level) out.push_back(l.text);
  return out;
}

bool LogCapture::Contains(std::string_view needle) const {
  std::lock_guard lock(mutex_);
  for (auto& l : lines_)
    if (l.text.find(needle) != std::string::npos) return true;
  return false;
}

void LogCapture::Clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

}  // namespace corvid
