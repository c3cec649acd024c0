// The skill joystick: the thumb within its radius, the axes' direction
// events, the dynamic stick's area, the no-return thumb; the kit singleton.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/easy_touch.h"
#include "input/etc_input.h"
#include "input/etc_skill_joystick.h"
#include "platform/app/application.h"
#include "platform/core/engine_loop.h"
#include "platform/core/process_state.h"
#include "platform/input/input.h"
#include "platform/core/scene_object.h"
#include "platform/ui/button.h"

namespace corvid {
namespace {

class JoystickTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProcessState(); }
  ETCSkillJoystick* MakeStick(ETCSkillJoystick::JoystickType type = ETCSkillJoystick::JoystickType::Static) {
    SceneObject* canvas = SceneObject::Create("Canvas");
    canvas->AddComponent<RectTransform>()->sizeDelta = {1920, 1080};
    SceneObject* object = SceneObject::Create("Stick");
    object->GetTransform()->SetParent(canvas->GetTransform());
    object->AddComponent<RectTransform>()->sizeDelta = {200, 200};
    SceneObject* thumb = SceneObject::Create("Thumb");
    thumb->GetTransform()->SetParent(object->GetTransform());
    RectTransform* thumb_rt = thumb->AddComponent<RectTransform>();
    thumb_rt->sizeDelta = {50, 50};
    object->SetActive(false);  // set the fields before it wakes, as a template's values are
    auto* stick = object->AddComponent<ETCSkillJoystick>();
    stick->joystickType = type;
    stick->thumb = thumb_rt;
    object->SetActive(true);
    for (const char* name : {"OnDownRight", "OnDownLeft", "OnPressRight", "OnPressLeft", "onMoveStart", "onMoveEnd"}) {
      std::string n = name;
      auto record = [this, n] { events_.push_back(n); };
      if (n == "OnDownRight") stick->OnDownRight.AddListener(record);
      if (n == "OnDownLeft") stick->OnDownLeft.AddListener(record);
      if (n == "OnPressRight") stick->OnPressRight.AddListener(record);
      if (n == "OnPressLeft") stick->OnPressLeft.AddListener(record);
      if (n == "onMoveStart") stick->onMoveStart.AddListener(record);
      if (n == "onMoveEnd") stick->onMoveEnd.AddListener(record);
    }
    return stick;
  }
  // Drags the thumb to `offset` from the press point and runs one frame.
  std::vector<std::string> DragTo(ETCSkillJoystick* stick, Vector2 offset) {
    PointerEventData data;
    data.pressPosition = {960, 540};
    data.position = data.pressPosition + offset;
    stick->OnDrag(data);
    events_.clear();
    engine_.Step(1.0 / 60);
    return events_;
  }
  using Events = std::vector<std::string>;
  EngineLoop engine_;
  std::vector<std::string> events_;
};

// The radius is half the stick's width, 200 / 2 = 100, so a drag of 300 is cut to 100 and the axis
// reads 100 / 100 = 1. With the height as base, a height of 80 gives 40; GetRadius follows the new
// size without a frame in between.
TEST_F(JoystickTest, TheThumbStopsAtTheRadius) {
  ETCSkillJoystick* stick = MakeStick();
  EXPECT_FLOAT_EQ(stick->GetRadius(), 100);
  DragTo(stick, {300, 0});
  EXPECT_EQ(stick->thumbPosition, Vector2(100, 0));
  EXPECT_EQ(stick->thumb->anchoredPosition, Vector2(100, 0));
  EXPECT_EQ(stick->tmpAxis, Vector2(1, 0));
  stick->radiusBase = ETCSkillJoystick::RadiusBase::Height;
  stick->GetSceneObject()->GetComponent<RectTransform>()->sizeDelta = {200, 80};
  EXPECT_FLOAT_EQ(stick->GetRadius(), 40);
}

TEST_F(JoystickTest, DirectionEventsFromThresholdCrossings) {
  ETCSkillJoystick* stick = MakeStick();
  // With radius 100, a drag of 30 gives axis 0.3, below 0.5, so only the move start is sent. At 60
  // the axis is 0.6 and crosses the threshold: Down. At 70 it was already past it: Press. Back at
  // 0 the move ends and the state falls to None.
  stick->axisX.axisThreshold = 0.5f;
  EXPECT_EQ(DragTo(stick, {30, 0}), (Events{"onMoveStart"}));
  EXPECT_EQ(DragTo(stick, {60, 0}), (Events{"OnDownRight"}));
  EXPECT_EQ(stick->axisX.axisState, ETCAxis::AxisState::DownRight);
  EXPECT_EQ(DragTo(stick, {70, 0}), (Events{"OnPressRight"}));
  EXPECT_EQ(DragTo(stick, {0, 0}), (Events{"onMoveEnd"}));
  EXPECT_EQ(stick->axisX.axisState, ETCAxis::AxisState::None);
}

TEST_F(JoystickTest, AnInvertedAxisTurnsTheDirection) {
  ETCSkillJoystick* stick = MakeStick();
  stick->axisX.invertedAxis = true;
  // This first drag uses up onMoveStart, which would otherwise come in the same frame as the
  // direction event checked next.
  DragTo(stick, {30, 0});
  EXPECT_EQ(DragTo(stick, {60, 0}), (Events{"OnDownLeft"}));
}

TEST_F(JoystickTest, ADynamicStickAppearsOnlyInsideItsArea) {
  ETCSkillJoystick* stick = MakeStick(ETCSkillJoystick::JoystickType::Dynamic);
  EXPECT_FALSE(stick->visible);  // hidden at creation
  stick->joystickArea = ETCSkillJoystick::JoystickArea::Left;
  Input::FeedTouchDown(0, {1000, 300});  // local x = 40: the right half
  engine_.Step(1.0 / 60);
  EXPECT_FALSE(stick->visible);
  // The finger goes up and two frames pass, so that the next touch with the same finger id begins
  // as a new one.
  Input::FeedTouchUp(0);
  engine_.Step(1.0 / 60);
  engine_.Step(1.0 / 60);
  Input::FeedTouchDown(0, {400, 300});  // local (-560, -240)
  engine_.Step(1.0 / 60);
  EXPECT_TRUE(stick->visible);
  EXPECT_EQ(stick->GetSceneObject()->GetComponent<RectTransform>()->anchoredPosition, Vector2(-560, -240));
  Vector2 local;
  EXPECT_FALSE(stick->IsInArea({960, 100}, local));  // on the dividing line: neither half
}

TEST_F(JoystickTest, ANoReturnThumbStaysWhereItWasReleased) {
  ETCSkillJoystick* stick = MakeStick();
  stick->isNoReturnThumb = true;
  // The thumb is placed directly instead of dragged. The first frame takes the axis to DownRight
  // and the second to PressRight, which is the state the release has to keep.
  stick->thumbPosition = {60, 0};
  engine_.Step(1.0 / 60);
  engine_.Step(1.0 / 60);
  ASSERT_EQ(stick->axisX.axisState, ETCAxis::AxisState::PressRight);
  PointerEventData data;
  stick->OnPointerUp(data);
  EXPECT_EQ(stick->thumbPosition, Vector2(60, 0));
  // The released position is also kept as an offset, here (60, 0), and the axis goes on being
  // pressed although no finger holds the thumb.
  EXPECT_EQ(stick->noReturnOffset, Vector2(60, 0));
  EXPECT_EQ(stick->axisX.axisState, ETCAxis::AxisState::PressRight);
}

TEST_F(JoystickTest, TheKitSingletonGivesNoneWhileQuitting) {
  ETCInput* input = ETCSingleton<ETCInput>::Instance();
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(input->Name(), "VirtualControlInput");
  EXPECT_EQ(ETCSingleton<ETCInput>::Instance(), input);
  // The existing object is destroyed first, so the null below shows that Instance refuses to build
  // a new one after ApplicationQuitting, not merely that it forgot the old one.
  Object::DestroyImmediate(input->GetSceneObject());
  ETCSingleton<ETCInput>::ApplicationQuitting();
  EXPECT_EQ(ETCSingleton<ETCInput>::Instance(), nullptr);
}

TEST_F(JoystickTest, ATouchThatBeginsOnAButtonSendsNothing) {
  Application::SetPlatform(RuntimePlatform::Android);
  SceneObject* button = SceneObject::Create("Button");
  RectTransform* rt = button->AddComponent<RectTransform>();
  rt->sizeDelta = {200, 100};  // centred on the screen: 860..1060 x 490..590
  button->AddComponent<Button>();
  EasyTouch::Init();
  std::vector<std::string> events;
  EasyTouch::SetRecorder([&](std::string_view name, const EasyTouchEventArgs&) { events.emplace_back(name); });
  Input::FeedTouchDown(0, {960, 540});
  engine_.Step(1.0 / 60);
  EasyTouch::Update();
  Input::FeedTouchMove(0, {100, 100});  // dragged off the button
  engine_.Step(1.0 / 60);
  EasyTouch::Update();
  Input::FeedTouchUp(0);
  engine_.Step(1.0 / 60);
  EasyTouch::Update();
  EXPECT_TRUE(events.empty());
  Input::FeedTouchDown(0, {100, 100});  // off the UI
  engine_.Step(1.0 / 60);
  EasyTouch::Update();
  EXPECT_EQ(events, (std::vector<std::string>{"EID_ET_TOUCH_BEGIN", "EID_ET_TOUCH"}));
  EasyTouch::SetRecorder(nullptr);
  EasyTouch::Shutdown();
  ResetProcessState();
}

}  // namespace
}  // namespace corvid
