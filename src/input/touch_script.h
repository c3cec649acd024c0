#pragma once
// Timed input read from a text file, to replay a person's touches in tests,
// the demo and bug reports. One action a line, time in seconds of game time
// from the end of start-up, positions in pixels:
//
//   0.50 down 0 960 540        finger 0 goes down
//   0.52 move 0 980 540
//   1.70 up 0                  (or: cancel 0)
//   2.00 mouse down 100 100 alt   the left button, with the left Alt key held
//   2.10 mouse move 120 100 alt
//   2.20 mouse up
//
// "#" starts a comment; blank lines are skipped. The whole file is checked
// when it is read: a line that does not parse, a finger that goes down twice,
// an up or a move without a down, or a time that goes back is an error naming
// the line, so a replay can never leave a finger stuck. A script holds at
// most kMaxBytes and a line at most kMaxLineBytes (an error says so); reading
// one costs the text and its actions, whatever its lines hold. Main thread only.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/data/error.h"
#include "platform/math/vector2.h"

namespace corvid {

struct TouchAction {
  enum Kind { Down, Move, Up, Cancel, MouseDown, MouseMove, MouseUp };
  double time = 0;
  Kind kind = Down;
  int finger = 0;
  Vector2 position;
  bool alt = false;
  bool hasPosition = false;  // "mouse up" may leave the mouse where it is
  int line = 0;
};

class TouchScriptError : public Error {
 public:
  using Error::Error;
};

class TouchScript {
 public:
  static constexpr size_t kMaxBytes = size_t{64} << 20;
  static constexpr size_t kMaxLineBytes = 4096;

  // `name` is used in the messages ("touches.txt:3: ...").
  static TouchScript Parse(std::string_view text, const std::string& name);
  static TouchScript FromFile(const std::string& path);

  const std::vector<TouchAction>& Actions() const { return actions_; }
  // True when any action moves a finger (the run then has a touch screen).
  bool HasFingers() const;

 private:
  std::vector<TouchAction> actions_;
};

// Feeds a script's actions to the engine's input as game time passes, from
// the first frame at which `started` holds (the end of start-up).
class TouchScriptPlayer : public Component {
 public:
  void Play(TouchScript script, std::function<bool()> started);
  bool Finished() const { return next_ >= script_.Actions().size(); }

 protected:
  void Update() override;

 private:
  TouchScript script_;
  std::function<bool()> started_;
  double start_time_ = -1;
  size_t next_ = 0;
};

}  // namespace corvid
