#pragma once
// One axis of an on-screen control (the virtual-control kit): the value the
// control feeds it each frame, with its inertia, its return to zero
// (gravity), a threshold, an inversion and the direction state that the
// joystick's events are drawn from. Main thread only.
#include <functional>
#include <string>

namespace corvid {

class ETCAxis {
 public:
  enum class AxisState {
    None, DownUp, DownDown, DownLeft, DownRight, PressUp, PressDown, PressLeft, PressRight
  };
  enum class ActionOn { Down = 0, Press = 1 };

  explicit ETCAxis(std::string axisName = {}) : name(std::move(axisName)) {}

  std::string name;
  bool enable = true;
  bool invertedAxis = false;
  float axisValue = 0;       // -1..1
  float axisSpeedValue = 0;  // axisValue x speed x frame time
  float axisThreshold = 0.5f;
  float speed = 15;
  ActionOn actionOn = ActionOn::Press;
  AxisState axisState = AxisState::None;
  // With inertia the value follows the control with a lag and, once the
  // control lets go, runs down through gravity instead of snapping to zero.
  bool isEnertia = false;
  float inertia = 0.1f;           // 0..1: the share of the way covered each frame
  float inertiaThreshold = 0.08f; // below this the value is zero
  float gravity = 0;              // units a second back to zero; 0 holds the value
  float startAngle = 0;
  // What the control drives directly (a character's turn, a camera); none by default.
  std::function<void(const ETCAxis&)> directAction;

  // Takes this frame's value from the control.
  void UpdateAxis(float realValue, bool isOnDrag, float deltaTime);
  // The return to zero when the control is not held.
  void DoGravity(bool isOnDrag, float deltaTime);
  void DoDirectAction() const;
  void ResetAxis();  // value, speed and state back to rest
};

}  // namespace corvid
