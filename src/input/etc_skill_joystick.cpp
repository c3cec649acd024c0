/*
 * Turns pointer drags into a thumb offset, and on each control step turns that offset into two
 * axis values and the move and direction events. The pointer handlers write thumbPosition and
 * isOnDrag, which UpdateJoystick reads later. Events come from comparing the new axis values with
 * those saved just before the update, so that order matters. A Dynamic stick hides in Awake,
 * appears where a touch begins in its area, and hides again when the pointer is released.
 */
#include "input/etc_skill_joystick.h"

#include <cmath>

#include "input/etc_input.h"
#include "platform/input/input.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/ui/ui_raycast.h"

namespace corvid {

namespace {

void EnableImage(SceneObject* object, bool enabled) {
  if (!object) return;
  if (Component* image = object->GetComponent("Image")) image->SetEnabled(enabled);
}

Vector2 RectCentre(const RectTransform& rt) {
  const Rect r = rt.WorldRect();
  return {r.x + r.width / 2, r.y + r.height / 2};
}

// The root canvas is the screen here: its local origin is the screen centre.
Vector2 ToCanvasLocal(Vector2 screen) {
  // On a 1920 x 1080 screen, (960, 540) becomes (0, 0) and (0, 0) becomes (-960, -540).
  const Rect s = RectTransform::ScreenRect();
  return {screen.x - s.width / 2, screen.y - s.height / 2};
}

}  // namespace

// Without a RectTransform the radius is 0; UpdateJoystick then reads the stick as centred and
// OnDrag holds the thumb at zero.
float ETCSkillJoystick::GetRadius() const {
  const RectTransform* rt = rectTransform();
  if (!rt) return 0;
  switch (radiusBase) {
    case RadiusBase::Width: return rt->rect().width / 2;
    case RadiusBase::Height: return rt->rect().height / 2;
  }
  return 0;
}

void ETCSkillJoystick::Awake() {
  ETCInput::Register(this);
  if (joystickType != JoystickType::Dynamic) return;
  // Centred anchors let UpdateJoystick assign the centre-based point from ToCanvasLocal straight
  // to anchoredPosition.
  if (RectTransform* rt = rectTransform()) rt->anchorMin = rt->anchorMax = {0.5f, 0.5f};
  Transform* t = GetTransform();
  if (Transform* parent = t->Parent()) t->SetSiblingIndex(parent->ChildCount() - 1);  // draws on top
  if (visible) {
    visible = false;
    SetVisible();
  }
}

void ETCSkillJoystick::Start() {
  tmpAxis = OldTmpAxis = Vector2();
  if (RectTransform* t = thumb.Get()) noReturnPosition = RectCentre(*t);
}

// The argument is ignored: the visible field decides, so callers change it first.
void ETCSkillJoystick::SetVisible(bool) {
  EnableImage(GetSceneObject(), visible);
  if (RectTransform* t = thumb.Get()) EnableImage(t->GetSceneObject(), visible);
  // The stick catches pointers exactly while it is activated (AcceptsPointer).
}

void ETCSkillJoystick::SetActivated() {}

void ETCSkillJoystick::UpdateControlState() { UpdateJoystick(); }

// Writes local only when it returns true.
bool ETCSkillJoystick::IsInArea(Vector2 screen, Vector2& local) const {
  if (joystickArea == JoystickArea::UserDefined) {
    const RectTransform* area = userArea.Get();
    if (!area || !area->WorldRect().Contains(screen)) return false;
    local = ToCanvasLocal(screen);
    return true;
  }
  const Vector2 p = ToCanvasLocal(screen);
  bool in = false;
  // The comparisons are strict, so a point exactly on a centre line belongs to neither half: x = 0
  // is outside both Left and Right.
  switch (joystickArea) {
    case JoystickArea::FullScreen: in = true; break;
    case JoystickArea::Left: in = p.x < 0; break;
    case JoystickArea::Right: in = p.x > 0; break;
    case JoystickArea::Top: in = p.y > 0; break;
    case JoystickArea::Bottom: in = p.y < 0; break;
    case JoystickArea::TopLeft: in = p.y > 0 && p.x < 0; break;
    case JoystickArea::TopRight: in = p.y > 0 && p.x > 0; break;
    case JoystickArea::BottomLeft: in = p.y < 0 && p.x < 0; break;
    case JoystickArea::BottomRight: in = p.y < 0 && p.x > 0; break;
    case JoystickArea::UserDefined: break;
  }
  if (in) local = p;
  return in;
}

// The first touch in the list that began this frame inside the area wins; a finger that slides in
// later is not taken.
bool ETCSkillJoystick::FindTouchInArea(Vector2& screen, Vector2& local) const {
  bool testing = false;
  Vector2 candidate;
  for (const Touch& t : Input::Touches()) {
    if (t.phase == TouchPhase::Began) {
      candidate = t.position;
      testing = true;
    }
    if (testing && IsInArea(candidate, local)) {
      screen = candidate;
      return true;
    }
  }
  return false;
}

void ETCSkillJoystick::UpdateJoystick() {
  // A visible Dynamic stick is already in use, so only a hidden one looks for a touch.
  if (joystickType == JoystickType::Dynamic && !visible && activated) {
    Vector2 screen, local;
    if (FindTouchInArea(screen, local)) {
      static std::vector<UIRaycastResult> under;  // one buffer for every stick
      UIRaycaster::RaycastAll(screen, under);
      bool free = under.empty();
      if (!free) {
        // Only the first hit is judged. An ETCArea, or a touch pad when allowed, lets the stick
        // appear over it; any other element keeps it hidden.
        const std::string_view kind = under.front().target->TypeName();
        free = (kind == "ETCTouchPad" && allowJoystickOverTouchPad) || kind == "ETCArea" ||
               under.front().object->GetComponent("ETCArea") != nullptr;
      }
      if (free) {
        if (RectTransform* rt = rectTransform()) rt->anchoredPosition = local;
        visible = true;
        SetVisible();
      }
    }
  }

  // Saved before the axes change, because the start, end and threshold tests below need the
  // previous step's values.
  OldTmpAxis = {axisX.axisValue, axisY.axisValue};
  const float radius = GetRadius();
  // A thumb 30 units right of centre with radius 60 gives 0.5; the radius test avoids a division
  // by zero.
  tmpAxis = radius > 0 ? thumbPosition / radius : Vector2();
  const float dt = static_cast<float>(updateMode == UpdateMode::FixedUpdate ? Time::FixedDeltaTime() : Time::DeltaTime());
  axisX.UpdateAxis(tmpAxis.x, isOnDrag, dt);
  axisY.UpdateAxis(tmpAxis.y, isOnDrag, dt);
  axisX.DoGravity(isOnDrag, dt);
  axisY.DoGravity(isOnDrag, dt);

  // A previous value shorter than 0.00001 counts as rest, since the squared length is compared.
  const bool old_zero = OldTmpAxis.sqrMagnitude() < 1e-10f;
  if (axisX.axisValue != 0 || axisY.axisValue != 0) {
    if (old_zero) onMoveStart.Invoke();
    using S = ETCAxis::AxisState;
    // A Press axis drives its action on every step with movement, a Down axis only in a Down
    // state. UpdateDirection runs at the end of the step, so a state it sets is seen here on the
    // next step at the earliest.
    if (axisX.actionOn == ETCAxis::ActionOn::Press ||
        axisX.axisState == S::DownLeft || axisX.axisState == S::DownRight)
      axisX.DoDirectAction();
    if (axisY.actionOn == ETCAxis::ActionOn::Press ||
        axisY.axisState == S::DownUp || axisY.axisState == S::DownDown)
      axisY.DoDirectAction();
    onMove.Invoke(Vector2(axisX.axisValue, axisY.axisValue));
    onMoveSpeed.Invoke(Vector2(axisX.axisSpeedValue, axisY.axisSpeedValue));
  } else if (!old_zero) {
    onMoveEnd.Invoke();
  }
  UpdateDirection(axisX, OldTmpAxis.x, true);
  UpdateDirection(axisY, OldTmpAxis.y, false);
}

void ETCSkillJoystick::UpdateDirection(ETCAxis& axis, float oldValue, bool horizontal) {
  using S = ETCAxis::AxisState;
  // The sign affects only the reported direction: on an inverted axis, -0.6 counts as right or up.
  const float s = axis.invertedAxis ? -1.0f : 1.0f;
  const float t = axis.axisThreshold;
  const float v = s * axis.axisValue;
  // Down is sent on the step that crosses the threshold, Press on later ones until the value is
  // zero. With threshold 0.5, going from 0.3 to 0.6 sends Down, then 0.7 sends Press, and so does
  // 0.2, because falling below the threshold does not end the press.
  if (t > std::fabs(oldValue) && t <= std::fabs(axis.axisValue)) {
    if (v > 0) {
      axis.axisState = horizontal ? S::DownRight : S::DownUp;
      (horizontal ? OnDownRight : OnDownUp).Invoke();
    } else if (v < 0) {
      axis.axisState = horizontal ? S::DownLeft : S::DownDown;
      (horizontal ? OnDownLeft : OnDownDown).Invoke();
    } else {
      axis.axisState = S::None;
    }
  } else if (axis.axisState != S::None) {
    if (v > 0) {
      axis.axisState = horizontal ? S::PressRight : S::PressUp;
      (horizontal ? OnPressRight : OnPressUp).Invoke();
    } else if (v < 0) {
      axis.axisState = horizontal ? S::PressLeft : S::PressDown;
      (horizontal ? OnPressLeft : OnPressDown).Invoke();
    } else {
      axis.axisState = S::None;
    }
  }
}

void ETCSkillJoystick::OnPointerEnter(PointerEventData& data) {
  if (joystickType != JoystickType::Dynamic) return;
  if (!isDynamicActif && activated) {
    // The finger may have gone down before the stick appeared under it, so the stick claims the
    // pointer's press and drag for itself.
    data.pointerDrag = GetSceneObject();
    data.pointerPress = GetSceneObject();
    isDynamicActif = true;
  }
  // A pointer no longer eligible for a click releases the active stick at once, which also hides
  // it.
  if (isDynamicActif && !data.eligibleForClick) OnPointerUp(data);
}

void ETCSkillJoystick::OnPointerDown(PointerEventData& data) {
  onTouchStart.Invoke();
  if (isNoOffsetThumb) OnDrag(data);
}

void ETCSkillJoystick::OnDrag(PointerEventData& data) {
  isOnDrag = true;
  isOnTouch = true;
  if (!isNoReturnThumb) thumbPosition = data.position - data.pressPosition;
  // Of the two stored values the offset is the one in the thumb's own units.
  if (isNoOffsetThumb) thumbPosition = noReturnOffset;
  // Disabled axes are cleared before the length is limited, so movement along them does not
  // shorten the other axis.
  if (!axisX.enable) thumbPosition.x = 0;
  if (!axisY.enable) thumbPosition.y = 0;
  const float radius = GetRadius();
  // Keeps the thumb inside the circle without changing its direction: (60, 80) with radius 50 has
  // length 100 and becomes (30, 40).
  if (thumbPosition.magnitude() > radius) thumbPosition = thumbPosition.normalized() * radius;
  if (RectTransform* t = thumb.Get()) t->anchoredPosition = thumbPosition;
}

void ETCSkillJoystick::OnPointerUp(PointerEventData&) {
  isOnDrag = false;
  isOnTouch = false;
  // With no inertia both axes stop here, and the end event is sent here because zeroing the values
  // hides the change from UpdateJoystick. If either axis has inertia, neither is zeroed, and
  // UpdateJoystick sends the end once both reach zero.
  if (!axisX.isEnertia && !axisY.isEnertia) {
    axisX.axisValue = axisX.axisSpeedValue = 0;
    axisY.axisValue = axisY.axisSpeedValue = 0;
    tmpAxis = OldTmpAxis = Vector2();
    onMoveEnd.Invoke();
  }
  if (joystickType == JoystickType::Dynamic) {
    if (visible) {
      visible = false;
      SetVisible();
    }
    isDynamicActif = false;
  }
  onTouchUp.Invoke();
  // A thumb that does not return stays where it was released; its offset is stored and the
  // direction states are kept.
  if (isNoReturnThumb) {
    if (RectTransform* t = thumb.Get()) noReturnPosition = RectCentre(*t);
    noReturnOffset = thumbPosition;
    return;
  }
  thumbPosition = Vector2();
  if (RectTransform* t = thumb.Get()) t->anchoredPosition = Vector2();
  // With inertia the values may still be running down. Clearing the states stops further Press
  // events meanwhile, as a falling value does not cross the threshold upwards.
  axisX.axisState = axisY.axisState = ETCAxis::AxisState::None;
}

}  // namespace corvid
