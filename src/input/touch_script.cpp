#include "input/touch_script.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <map>
#include <string_view>

#include "boot/client_util.h"
#include "platform/input/input.h"
#include "platform/core/time.h"

namespace corvid {

namespace {

bool ParseDouble(std::string_view word, double* out) {
  const char* end = word.data() + word.size();
  auto [p, ec] = std::from_chars(word.data(), end, *out);
  return !word.empty() && ec == std::errc() && p == end && std::isfinite(*out);
}

bool ParseInt(std::string_view word, int* out) {
  const char* end = word.data() + word.size();
  auto [p, ec] = std::from_chars(word.data(), end, *out);
  return !word.empty() && ec == std::errc() && p == end;
}

// The first words of a line, as views into it. The longest action has six
// words; a seventh is only ever reported as unexpected, so no line, however
// long, costs more than this.
class Words {
 public:
  explicit Words(std::string_view line) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
    size_t i = 0;
    while (n_ < words_.size()) {
      while (i < line.size() && space(line[i])) ++i;
      if (i == line.size()) break;
      const size_t start = i;
      while (i < line.size() && !space(line[i])) ++i;
      words_[n_++] = line.substr(start, i - start);
    }
  }
  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  std::string_view operator[](size_t i) const { return words_[i]; }
  std::string_view back() const { return words_[n_ - 1]; }
  void resize(size_t n) { n_ = std::min(n, n_); }

 private:
  std::array<std::string_view, 7> words_;
  size_t n_ = 0;
};

// A script read line by line: which fingers and mouse button are down, and
// the time so far. Every fault names the script and the line.
struct ScriptReader {
  explicit ScriptReader(const std::string& script) : name(script) {}

  const std::string& name;
  int line = 0;
  double last_time = 0;
  std::map<int, int> down;  // finger -> line of its down
  bool mouse_down = false;

  TouchScriptError Fail(const std::string& message) const {
    return TouchScriptError(name + ":" + std::to_string(line) + ": " + message, {name, line, 0});
  }

  // The action of a line of words: a time, then a verb and what it needs.
  TouchAction Action(Words& w) {
    const std::string time(w[0]);
    TouchAction a;
    a.line = line;
    if (!ParseDouble(w[0], &a.time) || a.time < 0) throw Fail("expected a time in seconds, found '" + time + "'");
    if (a.time < last_time) throw Fail("time " + time + " goes back (the line before is at " + std::to_string(last_time) + ")");
    last_time = a.time;
    if (w.size() < 2) throw Fail("expected an action after the time: down, move, up, cancel or mouse");
    const std::string verb(w[1]);
    if (verb == "mouse") {
      Mouse(w, a);
    } else if (verb == "down" || verb == "move" || verb == "up" || verb == "cancel") {
      Finger(w, verb, a);
    } else {
      throw Fail("unknown action '" + verb + "' (down, move, up, cancel or mouse)");
    }
    return a;
  }

 private:
  // "X Y" from word `at` on.
  void Position(const Words& w, size_t at, bool required, const std::string& verb, TouchAction& a) const {
    if (w.size() <= at) {
      if (required) throw Fail("'" + verb + "' needs a position X Y");
      return;
    }
    double x = 0, y = 0;
    if (w.size() < at + 2 || !ParseDouble(w[at], &x) || !ParseDouble(w[at + 1], &y))
      throw Fail("expected a position X Y in pixels");
    a.position = Vector2(static_cast<float>(x), static_cast<float>(y));
    a.hasPosition = true;
  }
  TouchScriptError Unexpected(const Words& w, size_t at) const { return Fail("unexpected '" + std::string(w[at]) + "'"); }

  // "mouse down X Y [alt]", "mouse move X Y [alt]", "mouse up [X Y] [alt]".
  void Mouse(Words& w, TouchAction& a) {
    const std::string verb(w[1]);
    if (w.size() < 3) throw Fail("'mouse' needs down, move or up");
    const std::string what(w[2]);
    size_t end = w.size();
    if (w.back() == "alt") {
      a.alt = true;
      --end;
    }
    w.resize(end);
    if (what == "down") {
      if (mouse_down) throw Fail("the mouse button is already down");
      a.kind = TouchAction::MouseDown;
      mouse_down = true;
      Position(w, 3, true, verb, a);
    } else if (what == "move") {
      a.kind = TouchAction::MouseMove;
      Position(w, 3, true, verb, a);
    } else if (what == "up") {
      if (!mouse_down) throw Fail("'mouse up' without 'mouse down'");
      a.kind = TouchAction::MouseUp;
      mouse_down = false;
      Position(w, 3, false, verb, a);
    } else {
      throw Fail("unknown mouse action '" + what + "' (down, move or up)");
    }
    if (w.size() > 5) throw Unexpected(w, 5);
  }

  // "down F X Y", "move F X Y", "up F", "cancel F".
  void Finger(const Words& w, const std::string& verb, TouchAction& a) {
    if (w.size() < 3 || !ParseInt(w[2], &a.finger) || a.finger < 0)
      throw Fail("'" + verb + "' needs a finger id (0, 1, ...)");
    const std::string finger(w[2]);
    const bool is_down = down.count(a.finger) > 0;
    if (verb == "down") {
      if (is_down) throw Fail("finger " + finger + " is already down (since line " + std::to_string(down[a.finger]) + ")");
      a.kind = TouchAction::Down;
      Position(w, 3, true, verb, a);
      down[a.finger] = line;
    } else {
      if (!is_down) throw Fail("'" + verb + "' of finger " + finger + ", which is not down");
      if (verb == "move") {
        a.kind = TouchAction::Move;
        Position(w, 3, true, verb, a);
      } else {
        a.kind = verb == "up" ? TouchAction::Up : TouchAction::Cancel;
        down.erase(a.finger);
      }
    }
    const size_t expected = (verb == "down" || verb == "move") ? 5 : 3;
    if (w.size() > expected) throw Unexpected(w, expected);
  }
};

}  // namespace

TouchScript TouchScript::Parse(std::string_view text, const std::string& name) {
  if (text.size() > kMaxBytes)
    throw TouchScriptError(name + ": " + std::to_string(text.size()) + " bytes; a touch script holds at most " +
                           std::to_string(kMaxBytes));
  TouchScript script;
  // One action a line that holds one: reserved at once, the actions cost
  // what they hold and never twice that while the list grows.
  size_t actions = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t newline = std::min(text.find('\n', at), text.size());
    const std::string_view raw = text.substr(at, newline - at);
    actions += !Words(raw.substr(0, raw.find('#'))).empty();
    at = newline + 1;
  }
  script.actions_.reserve(actions);
  ScriptReader reader(name);
  for (size_t at = 0; at < text.size();) {
    const size_t newline = std::min(text.find('\n', at), text.size());
    std::string_view raw = text.substr(at, newline - at);
    at = newline + 1;
    ++reader.line;
    if (raw.size() > kMaxLineBytes)
      throw reader.Fail("a line of " + std::to_string(raw.size()) + " bytes; a line holds at most " +
                        std::to_string(kMaxLineBytes));
    if (const size_t hash = raw.find('#'); hash != std::string_view::npos) raw = raw.substr(0, hash);
    Words w(raw);
    if (!w.empty()) script.actions_.push_back(reader.Action(w));
  }
  return script;
}

TouchScript TouchScript::FromFile(const std::string& path) {
  if (!ClientUtil::CheckFileExist(path)) throw TouchScriptError(path + ": no such file");
  // Refused before it is read: the bound is on what the file would cost.
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (!ec && size > kMaxBytes)
    throw TouchScriptError(path + ": " + std::to_string(size) + " bytes; a touch script holds at most " +
                           std::to_string(kMaxBytes));
  return Parse(ClientUtil::ReadFile(path), path);
}

bool TouchScript::HasFingers() const {
  // Relies on the order of TouchAction::Kind, where the four finger kinds come before the mouse
  // kinds. A new kind must be placed on the right side of Cancel.
  for (const auto& a : actions_)
    if (a.kind <= TouchAction::Cancel) return true;
  return false;
}

// Only rearms the player: the negative start time makes Update wait for `started` again, and times
// count from that later moment. An empty `started` means no waiting.
void TouchScriptPlayer::Play(TouchScript script, std::function<bool()> started) {
  script_ = std::move(script);
  started_ = std::move(started);
  next_ = 0;
  start_time_ = -1;
}

void TouchScriptPlayer::Update() {
  if (Finished()) return;
  if (start_time_ < 0) {
    if (started_ && !started_()) return;
    start_time_ = Time::GameTime();
  }
  const double now = Time::GameTime() - start_time_;
  const auto& actions = script_.Actions();
  bool button_changed = false;
  // A loop, because a long frame may make several actions due at once. The small tolerance keeps
  // rounding in the subtraction from delaying an action by a frame.
  while (next_ < actions.size() && actions[next_].time <= now + 1e-9) {
    const TouchAction& a = actions[next_];
    // The mouse button is read once a frame: a second press or release due in
    // the same frame waits for the next one, so no click is lost.
    const bool changes_button = a.kind == TouchAction::MouseDown || a.kind == TouchAction::MouseUp;
    // Leaves before next_ advances, so the action stays first in line. With a press at 2.00, a
    // release at 2.01 and a frame at 2.02, that frame feeds the press and the next one the
    // release. Later actions wait too, which preserves the script's order.
    if (changes_button && button_changed) break;
    button_changed |= changes_button;
    ++next_;
    switch (a.kind) {
      case TouchAction::Down: Input::FeedTouchDown(a.finger, a.position); break;
      case TouchAction::Move: Input::FeedTouchMove(a.finger, a.position); break;
      case TouchAction::Up: Input::FeedTouchUp(a.finger); break;
      case TouchAction::Cancel: Input::FeedTouchCancel(a.finger); break;
      case TouchAction::MouseDown:
      case TouchAction::MouseMove:
      case TouchAction::MouseUp:
        // The key follows this line's own "alt", so a "mouse up" without it lets go of key and
        // button together; TouchData1::IsEnd accepts both releases in one frame.
        Input::FeedKey(KeyCode::LeftAlt, a.alt);
        if (a.hasPosition) Input::FeedMouseMove(a.position);
        Input::FeedMouseButton(0, a.kind != TouchAction::MouseUp);
        break;
    }
  }
}

}  // namespace corvid
