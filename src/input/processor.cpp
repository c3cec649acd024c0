/*
 * Turns per-frame touch records into named gesture events. Processor moves one finger from None to
 * Drag or LongTap; a long tap can still become a drag, but a drag stays one until the touch ends.
 * TwoProcessor reads the positions stored by two Processors, so both must be updated before it in
 * a frame. Its own arguments carry the finger offset from one frame to the next.
 */
#include "input/processor.h"

#include <cmath>

#include "input/easy_touch.h"
#include "platform/core/time.h"

namespace corvid {

namespace {
float Now() { return static_cast<float>(Time::RealtimeSinceStartup()); }
}  // namespace

Processor::Processor(const Touch& touch) : m_EventArgs(std::make_shared<EasyTouchEventArgs>()) {
  EasyTouchEventArgs& a = *m_EventArgs;
  a.FingerId = touch.fingerId;
  a.InitPosition = a.Position = touch.position;
  a.InitTime = Now();
  a.ActionTime = 0;
  a.DeltaPosition = touch.deltaPosition;
  a.TapCount = touch.tapCount;
  a.PickedObj = EasyTouch::RaycastObject(touch.position);
  // Sent last, so that handlers find the fields above already filled.
  Send("EID_ET_TOUCH_BEGIN");
}

void Processor::Send(const char* name) {
  // Only the first finger speaks for itself; the others serve the two-finger gesture.
  if (m_EventArgs->FingerId == 0) EasyTouch::Send(name, *m_EventArgs);
}

bool Processor::Update(const Touch& touch) {
  EasyTouchEventArgs& a = *m_EventArgs;
  a.Position = touch.position;
  a.DeltaPosition = touch.deltaPosition;
  a.TapCount = touch.tapCount;
  const float now = Now();
  a.ActionTime = now - a.InitTime;
  // Measured from the touch-down point, not from the last frame.
  const bool deviated = (a.Position - a.InitPosition).sqrMagnitude() > DEVIATE_THRESHOLD_SQR;
  const bool longAction = now - a.InitTime > LONG_ACTION_THRESHOLD;
  switch (m_Type) {
    case LongTap:
      if (deviated) {
        Send("EID_ET_LONG_TAP_END");
        m_Type = Drag;
        Send("EID_ET_DRAG_BEGIN");
      } else {
        Send("EID_ET_LONG_TAP");
      }
      break;
    case Drag:
      Send("EID_ET_DRAG");
      break;
    case None:
      // Movement is tested before time, so a finger that has strayed becomes a drag even after a
      // long hold. The limit is strict: 9 by 12 pixels gives 81 + 144 = 225 and does not count,
      // while 10 by 12 gives 244 and does.
      if (deviated) {
        m_Type = Drag;
        Send("EID_ET_DRAG_BEGIN");
      } else if (longAction) {
        m_Type = LongTap;
        Send("EID_ET_LONGTAP_BEGIN");
      }
      break;
  }
  Send("EID_ET_TOUCH");
  if (touch.phase != TouchPhase::Ended && touch.phase != TouchPhase::Canceled) return false;
  switch (m_Type) {
    case LongTap: Send("EID_ET_LONG_TAP_END"); break;
    case Drag: Send("EID_ET_DRAG_END"); break;
    // A finger that neither strayed nor was held long ends as a tap; a TapCount other than 1 is
    // reported as multiple.
    case None: Send(a.TapCount == 1 ? "EID_ET_SIMPLE_TAP" : "EID_ET_MULTIPLE_TAP"); break;
  }
  Send("EID_ET_TOUCH_END");
  return true;
}

TwoProcessor::TwoProcessor(std::shared_ptr<Processor> touch0, std::shared_ptr<Processor> touch1)
    : m_Touch0(std::move(touch0)), m_Touch1(std::move(touch1)),
      m_EventArgs(std::make_shared<EasyTouchEventArgs>()) {
  EasyTouchEventArgs& a = *m_EventArgs;
  const Vector2 p0 = m_Touch0->EventArgs().Position, p1 = m_Touch1->EventArgs().Position;
  a.FingerId = -1;
  a.InitPosition = a.Position = (p0 + p1) / 2;
  a.InitOffset = a.Offset = p0 - p1;
  a.InitTime = Now();
  a.PickedObj = EasyTouch::RaycastObject(a.InitPosition);
  EasyTouch::Send("EID_ET_TOUCH2_BEGIN", a);
}

bool TwoProcessor::Update() {
  EasyTouchEventArgs& a = *m_EventArgs;
  const EasyTouchEventArgs& f0 = m_Touch0->EventArgs();
  const EasyTouchEventArgs& f1 = m_Touch1->EventArgs();
  const Vector2 v = f0.Position - f1.Position;
  // The previous frame's offset, copied before a.Offset is overwritten below; pinch and twist are
  // changes since that frame, not since the start.
  const Vector2 u = a.Offset;
  a.DeltaPinch = v.magnitude() - u.magnitude();
  // The cross product supplies the sign of the twist. From u = (100, 0) to v = (0, 110) it is
  // 11000, so the angle counts as positive, and DeltaPinch is 110 - 100 = 10.
  const float cross = u.x * v.y - u.y * v.x;
  a.DeltaAngle = Vector2::Angle(u, v) * (cross >= 0 ? 1.0f : -1.0f);
  a.DeltaPosition = (f0.DeltaPosition + f1.DeltaPosition) / 2;
  a.ActionTime = Now() - a.InitTime;
  a.Position = (f0.Position + f1.Position) / 2;
  a.Offset = v;
  const bool dragging = m_Touch0->IsDragging() && m_Touch1->IsDragging();
  if (dragging && std::fabs(a.DeltaPinch) > PINCH_THRESHOLD) EasyTouch::Send("EID_ET_PINCH", a);
  if (dragging && std::fabs(a.DeltaAngle) > TWIST_THRESHOLD) EasyTouch::Send("EID_ET_TWIST", a);
  EasyTouch::Send("EID_ET_TOUCH2", a);
  if (!m_Touch0->IsDisposed && !m_Touch1->IsDisposed) return false;
  EasyTouch::Send("EID_ET_TOUCH2_END", a);
  // Update must not be called again after it has returned true, because it would dereference these
  // emptied pointers.
  m_Touch0.reset();
  m_Touch1.reset();
  return true;
}

}  // namespace corvid
