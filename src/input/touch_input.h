#pragma once
// The touch sources of the gesture processor: the device's touches
// (MobileInput), or two fingers simulated with the mouse and the left Alt key
// (SimulateInput) for runs without a touch screen. Main thread only.
#include <span>
#include <vector>

#include "platform/input/input.h"

namespace corvid {

class TouchInput {
 public:
  virtual ~TouchInput() = default;
  // This frame's touches; empty when there are none.
  virtual std::span<const Touch> GetTouches() = 0;
};

class MobileInput : public TouchInput {
 public:
  std::span<const Touch> GetTouches() override;

 private:
  std::vector<Touch> touches_;  // reused: positions are clamped in a copy
};

// One simulated finger: a touch record and the real time of its last begin.
class TouchData {
 public:
  virtual ~TouchData() = default;
  virtual bool IsBegin() = 0;
  virtual bool IsTouching() = 0;
  virtual bool IsEnd() = 0;
  virtual Vector2 GetPosition() = 0;
  bool IsExcuteing() { return IsTouching() || IsEnd(); }
  // Advances the finger by this frame's mouse state; false when inactive.
  bool Update();

  Touch m_Touch;
  double m_BeginTime = -1e9;
};

// Finger 0: the left mouse button.
class TouchData0 : public TouchData {
 public:
  TouchData0() { m_Touch.fingerId = 0; }
  bool IsBegin() override;
  bool IsTouching() override;
  bool IsEnd() override;
  Vector2 GetPosition() override;
};

// Finger 1: with the left Alt key held, the mouse mirrored through the
// screen centre, so that dragging pinches and circling twists.
class TouchData1 : public TouchData {
 public:
  static constexpr KeyCode KEY_CODE = KeyCode::LeftAlt;
  TouchData1() { m_Touch.fingerId = 1; }
  bool IsBegin() override;
  bool IsTouching() override;
  bool IsEnd() override;
  Vector2 GetPosition() override;
};

class SimulateInput : public TouchInput {
 public:
  static constexpr double INTERVAL = 0.3;  // the multiple-tap window, seconds
  std::span<const Touch> GetTouches() override;

  TouchData0 m_Data0;
  TouchData1 m_Data1;

 private:
  Touch touches_[2];
};

}  // namespace corvid
