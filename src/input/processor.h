#pragma once
// The gesture state machines: Processor follows one finger (tap, long tap,
// drag), TwoProcessor the first two fingers down (pinch, twist). Each keeps
// one EasyTouchEventArgs that every event of its gesture carries. Main thread.
#include <memory>

#include "input/easy_touch_event_args.h"
#include "platform/input/input.h"

namespace corvid {

class Processor {
 public:
  enum Type { None = 0, Drag = 1, LongTap = 2 };
  static constexpr float DEVIATE_THRESHOLD_SQR = 225;  // 15 pixels, squared
  static constexpr double LONG_ACTION_THRESHOLD = 1;   // seconds

  // Starts the gesture: fills the arguments and sends "EID_ET_TOUCH_BEGIN".
  explicit Processor(const Touch& touch);
  // One frame of the finger; true when its touch ended (after the last events).
  bool Update(const Touch& touch);

  const EasyTouchEventArgs& EventArgs() const { return *m_EventArgs; }
  EasyTouchEventArgs& MutableEventArgs() { return *m_EventArgs; }
  bool IsDragging() const { return m_Type == Drag; }
  bool IsLongTap() const { return m_Type == LongTap; }
  Type GetType() const { return m_Type; }

  bool IsDisposed = false;

 private:
  void Send(const char* name);

  Type m_Type = None;
  std::shared_ptr<EasyTouchEventArgs> m_EventArgs;
};

class TwoProcessor {
 public:
  static constexpr float PINCH_THRESHOLD = 1;     // pixels
  static constexpr float TWIST_THRESHOLD = 0.1f;  // degrees

  // Sends "EID_ET_TOUCH2_BEGIN". The processors outlive this one (the caller
  // keeps every finger processor until the two-finger gesture has ended).
  TwoProcessor(std::shared_ptr<Processor> touch0, std::shared_ptr<Processor> touch1);
  // After this frame's finger updates; true when one of the fingers ended.
  bool Update();
  const EasyTouchEventArgs& EventArgs() const { return *m_EventArgs; }

 private:
  std::shared_ptr<Processor> m_Touch0, m_Touch1;
  std::shared_ptr<EasyTouchEventArgs> m_EventArgs;
};

}  // namespace corvid
