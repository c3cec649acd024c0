#pragma once
// The on-screen stick for aiming and casting skills: a thumb that follows the
// finger within a radius, two axes fed from the thumb's offset, a dynamic
// mode that places the stick where a finger lands inside an area of the
// screen, direction events when an axis crosses its threshold, and two thumb
// modes for aiming (the thumb stays where it was released; the thumb jumps to
// a stored offset on touch-down). Main thread only.
#include "input/etc_axis.h"
#include "input/etc_base.h"
#include "platform/math/vector2.h"
#include "platform/ui/ui_event.h"

namespace corvid {

class ETCSkillJoystick : public ETCBase {
 public:
  enum class JoystickType { Dynamic = 0, Static = 1 };
  enum class RadiusBase { Width = 0, Height = 1 };
  enum class JoystickArea {
    UserDefined = 0, FullScreen = 1, Left = 2, Right = 3, Top = 4, Bottom = 5,
    TopLeft = 6, TopRight = 7, BottomLeft = 8, BottomRight = 9
  };

  UIEvent<> onMoveStart, onMoveEnd, onTouchStart, onTouchUp;
  UIEvent<Vector2> onMove, onMoveSpeed;
  UIEvent<> OnDownUp, OnDownDown, OnDownLeft, OnDownRight;
  UIEvent<> OnPressUp, OnPressDown, OnPressLeft, OnPressRight;

  JoystickType joystickType = JoystickType::Static;
  bool allowJoystickOverTouchPad = false;
  RadiusBase radiusBase = RadiusBase::Width;
  ETCAxis axisX{"Horizontal"};
  ETCAxis axisY{"Vertical"};
  Handle<RectTransform> thumb;
  JoystickArea joystickArea = JoystickArea::FullScreen;
  Handle<RectTransform> userArea;
  Vector2 thumbPosition;
  bool isDynamicActif = false;
  Vector2 tmpAxis;
  Vector2 OldTmpAxis;
  bool isOnTouch = false;
  bool isNoReturnThumb = false;
  Vector2 noReturnPosition;
  Vector2 noReturnOffset;
  bool isNoOffsetThumb = false;

  bool IsNoReturnThumb() const { return isNoReturnThumb; }
  void SetIsNoReturnThumb(bool v) { isNoReturnThumb = v; }
  bool IsNoOffsetThumb() const { return isNoOffsetThumb; }
  void SetIsNoOffsetThumb(bool v) { isNoOffsetThumb = v; }

  // Half the stick's width or height; 0 for another base.
  float GetRadius() const;

  void SetVisible(bool forceUnvisible = false) override;
  void SetActivated() override;
  void UpdateControlState() override;
  bool AcceptsPointer() const override { return activated; }

  void OnPointerEnter(PointerEventData& data) override;
  void OnDrag(PointerEventData& data) override;
  void OnBeginDrag(PointerEventData&) override {}
  void OnPointerDown(PointerEventData& data) override;
  void OnPointerUp(PointerEventData& data) override;

  // The first touch that began this frame inside the area, with its screen
  // position and its position in the root canvas (origin at the centre).
  bool FindTouchInArea(Vector2& screen, Vector2& local) const;
  // The area test of a screen point; `local` is set when it matches.
  bool IsInArea(Vector2 screen, Vector2& local) const;

 protected:
  void Awake() override;
  void Start() override;

 private:
  void UpdateJoystick();
  void UpdateDirection(ETCAxis& axis, float oldValue, bool horizontal);
};

}  // namespace corvid
