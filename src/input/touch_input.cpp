/*
 * Delivers each frame's touches as a span over storage owned by the source, so a result holds only
 * until the next GetTouches call. The device source copies the platform's touches and corrects
 * their positions. The simulated one polls mouse and key through two TouchData objects, whose
 * shared Update derives phase, movement and tap count from the subclasses' tests.
 */
#include "input/touch_input.h"

#include "input/easy_touch.h"
#include "platform/core/time.h"

namespace corvid {

std::span<const Touch> MobileInput::GetTouches() {
  const auto raw = Input::Touches();
  touches_.assign(raw.begin(), raw.end());
  for (auto& t : touches_) t.position = EasyTouch::CorrectPosition(t.position);
  return touches_;
}

bool TouchData::Update() {
  if (!IsExcuteing()) return false;
  if (IsBegin()) {
    const double now = Time::RealtimeSinceStartup();
    m_Touch.phase = TouchPhase::Began;
    m_Touch.deltaPosition = Vector2();
    m_Touch.position = GetPosition();
    // The window runs from the previous begin: begins at 10.0, 10.2 and 10.4 count 1, 2, 3, and
    // one at 10.8 starts again at 1.
    m_Touch.tapCount = now - m_BeginTime < SimulateInput::INTERVAL ? m_Touch.tapCount + 1 : 1;
    m_BeginTime = now;
  } else if (IsTouching()) {
    const Vector2 p = GetPosition();
    m_Touch.deltaPosition = p - m_Touch.position;
    m_Touch.position = p;
    m_Touch.phase = TouchPhase::Stationary;
  }
  if (IsEnd()) m_Touch.phase = TouchPhase::Ended;
  return true;
}

bool TouchData0::IsBegin() { return Input::GetMouseButtonDown(0); }
bool TouchData0::IsTouching() { return Input::GetMouseButton(0); }
bool TouchData0::IsEnd() { return Input::GetMouseButtonUp(0); }
Vector2 TouchData0::GetPosition() { return EasyTouch::CorrectPosition(Input::mousePosition()); }

bool TouchData1::IsBegin() {
  return (Input::GetMouseButton(0) && Input::GetKeyDown(KEY_CODE)) ||
         (Input::GetMouseButtonDown(0) && Input::GetKey(KEY_CODE));
}
bool TouchData1::IsTouching() {
  // Release frames count as touching too, so the last position is still taken before Update marks
  // the end.
  return (Input::GetMouseButton(0) || Input::GetMouseButtonUp(0)) &&
         (Input::GetKey(KEY_CODE) || Input::GetKeyUp(KEY_CODE));
}
bool TouchData1::IsEnd() {
  return (Input::GetMouseButtonUp(0) && (Input::GetKey(KEY_CODE) || Input::GetKeyUp(KEY_CODE))) ||
         (Input::GetMouseButton(0) && Input::GetKeyUp(KEY_CODE));
}
Vector2 TouchData1::GetPosition() {
  const Vector2 p = EasyTouch::CorrectPosition(Input::mousePosition());
  // On a 1000 by 600 screen, a mouse at (300, 200) puts this finger at (700, 400).
  return {static_cast<float>(Screen::width()) - p.x, static_cast<float>(Screen::height()) - p.y};
}

std::span<const Touch> SimulateInput::GetTouches() {
  // Both fingers are updated before either result is tested, so neither misses a frame. Finger 1
  // needs the mouse button as well, so it is not active without finger 0.
  const bool first = m_Data0.Update();
  const bool second = m_Data1.Update();
  if (first && second) {
    touches_[0] = m_Data0.m_Touch;
    touches_[1] = m_Data1.m_Touch;
    return {touches_, 2};
  }
  if (first) {
    touches_[0] = m_Data0.m_Touch;
    return {touches_, 1};
  }
  return {};
}

}  // namespace corvid
