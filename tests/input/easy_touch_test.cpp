// Gesture events frame by frame, fed through the engine's input as a device
// would feed them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/easy_touch.h"
#include "platform/app/application.h"
#include "platform/core/process_state.h"
#include "platform/render/camera.h"
#include "platform/physics/collider.h"
#include "platform/core/scene_object.h"
#include "platform/core/engine_loop.h"
#include "platform/input/input.h"

namespace corvid {
namespace {

constexpr double kFrame = 1.0 / 60;

class EasyTouchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    Application::SetPlatform(RuntimePlatform::Android);
    EasyTouch::Init();
    EasyTouch::SetRecorder([this](std::string_view name, const EasyTouchEventArgs& a) {
      frame_.push_back(std::string(name));
      last_ = a;
    });
  }
  void TearDown() override {
    EasyTouch::SetRecorder(nullptr);
    EasyTouch::Shutdown();
    ResetProcessState();
  }
  // One frame: what was fed becomes the frame's touches, then the gestures
  // run as the boot component runs them. Returns the frame's events.
  std::vector<std::string> Frame(double dt = kFrame) {
    frame_.clear();
    engine_.Step(dt);
    EasyTouch::Update();
    return frame_;
  }
  using Events = std::vector<std::string>;
  EngineLoop engine_;
  std::vector<std::string> frame_;
  EasyTouchEventArgs last_;
};

TEST_F(EasyTouchTest, ATapSpansTwoFrames) {
  Input::FeedTouchDown(0, {100, 100});
  Input::FeedTouchUp(0);  // within the same frame: the device still reports two frames
  EXPECT_EQ(Frame(), (Events{"EID_ET_TOUCH_BEGIN", "EID_ET_TOUCH"}));
  EXPECT_EQ(Frame(), (Events{"EID_ET_TOUCH", "EID_ET_SIMPLE_TAP", "EID_ET_TOUCH_END"}));
  EXPECT_EQ(last_.TapCount, 1);
  // The processor is gone within the frame that sends the end event, not one frame later.
  EXPECT_EQ(EasyTouch::ProcessorCount(), 0);
  EXPECT_TRUE(Frame().empty());
}

TEST_F(EasyTouchTest, LongTapThenDragFrameByFrame) {
  Input::FeedTouchDown(0, {500, 500});
  EXPECT_EQ(Frame(), (Events{"EID_ET_TOUCH_BEGIN", "EID_ET_TOUCH"}));
  // Held still: only "EID_ET_TOUCH" until more than a second has passed.
  double held = 0;
  std::vector<std::string> events;
  while (true) {
    // Counts from the frame after the touch-down. Sixty steps of 1/60 come to about one second, so
    // the long tap is due around there.
    held += kFrame;
    events = Frame();
    if (events != Events{"EID_ET_TOUCH"}) break;
    // Ends the loop with a failure if the long tap does not come.
    ASSERT_LT(held, 1.1);
  }
  // The small allowance covers the rounding in the repeated additions of 1/60.
  EXPECT_GT(held, 1.0 - 1e-6);
  EXPECT_EQ(events, (Events{"EID_ET_LONGTAP_BEGIN", "EID_ET_TOUCH"}));
  EXPECT_EQ(Frame(), (Events{"EID_ET_LONG_TAP", "EID_ET_TOUCH"}));
  Input::FeedTouchMove(0, {520, 500});  // 20 px away from the touch-down point
  EXPECT_EQ(Frame(), (Events{"EID_ET_LONG_TAP_END", "EID_ET_DRAG_BEGIN", "EID_ET_TOUCH"}));
  EXPECT_EQ(last_.DeltaPosition, Vector2(20, 0));
  // The finger has not moved since the last frame, but a drag once begun goes on until the
  // release.
  EXPECT_EQ(Frame(), (Events{"EID_ET_DRAG", "EID_ET_TOUCH"}));
  Input::FeedTouchUp(0);
  // The last frame still sends the running events before their end events, so a listener gets DRAG
  // and TOUCH once more.
  EXPECT_EQ(Frame(), (Events{"EID_ET_DRAG", "EID_ET_TOUCH", "EID_ET_DRAG_END", "EID_ET_TOUCH_END"}));
}

TEST_F(EasyTouchTest, DeviationIsMoreThanFifteenPixelsFromTheTouchDown) {
  Input::FeedTouchDown(0, {100, 100});
  Frame();
  // 81 + 144 = 225, whose root is 15, and the limit itself does not count as a deviation.
  Input::FeedTouchMove(0, {109, 112});  // 9, 12: exactly 15 px
  EXPECT_EQ(Frame(), (Events{"EID_ET_TOUCH"}));
  // Just 0.1 px from the last position but about 15.06 px from the touch-down, which is the point
  // that matters.
  Input::FeedTouchMove(0, {109.1f, 112});
  EXPECT_EQ(Frame(), (Events{"EID_ET_DRAG_BEGIN", "EID_ET_TOUCH"}));
}

TEST_F(EasyTouchTest, AnotherFingerAloneSendsNothing) {
  // Finger 1 without finger 0 starts no processor, so there is nothing to end when it is lifted.
  Input::FeedTouchDown(1, {100, 100});
  EXPECT_TRUE(Frame().empty());
  Input::FeedTouchUp(1);
  EXPECT_TRUE(Frame().empty());
  EXPECT_EQ(EasyTouch::ProcessorCount(), 0);
}

TEST_F(EasyTouchTest, PinchOnlyOnceBothFingersDrag) {
  Input::FeedTouchDown(0, {900, 500});
  Input::FeedTouchDown(1, {1000, 500});
  EXPECT_EQ(Frame(), (Events{"EID_ET_TOUCH_BEGIN", "EID_ET_TOUCH", "EID_ET_TOUCH2_BEGIN", "EID_ET_TOUCH2"}));
  // Apart by 3 px each a frame: the distance grows 6 px a frame, but neither
  // finger is 15 px from its touch-down until the sixth frame.
  int frames_without_pinch = 0;
  // In round 5 both fingers are exactly 15 px out, which is not enough yet; in round 6 they are at
  // 18.
  for (int i = 1; i <= 6; ++i) {
    Input::FeedTouchMove(0, {900.0f - 3 * i, 500});
    Input::FeedTouchMove(1, {1000.0f + 3 * i, 500});
    const auto events = Frame();
    const bool pinch = std::find(events.begin(), events.end(), "EID_ET_PINCH") != events.end();
    if (i < 6) {
      EXPECT_FALSE(pinch) << "frame " << i;
      ++frames_without_pinch;
    } else {
      EXPECT_TRUE(pinch);
      // Just the growth since the last frame, from 130 to 136 px, not the growth since the fingers
      // came down.
      EXPECT_FLOAT_EQ(last_.DeltaPinch, 6);
    }
  }
  EXPECT_EQ(frames_without_pinch, 5);
  // One finger up: "EID_ET_TOUCH2" then "EID_ET_TOUCH2_END" in that frame.
  Input::FeedTouchUp(1);
  const auto events = Frame();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[events.size() - 2], "EID_ET_TOUCH2");
  EXPECT_EQ(events.back(), "EID_ET_TOUCH2_END");
  EXPECT_FALSE(EasyTouch::HasTwoTouchProcessor());
  // Finger 0 was already dragging during the pinch, so it continues with DRAG and gets no second
  // DRAG_BEGIN.
  Input::FeedTouchMove(0, {800, 500});
  EXPECT_EQ(Frame(), (Events{"EID_ET_DRAG", "EID_ET_TOUCH"}));  // the other finger goes on alone
}

TEST_F(EasyTouchTest, TwistIsSignedAndOnlyAboveAThreshold) {
  Input::FeedTouchDown(0, {1000, 500});
  Input::FeedTouchDown(1, {900, 500});
  Frame();
  // Both fingers move far enough to drag, the vector turning counter-clockwise.
  Input::FeedTouchMove(0, {1000, 530});
  Input::FeedTouchMove(1, {900, 470});
  const auto events = Frame();
  EXPECT_NE(std::find(events.begin(), events.end(), "EID_ET_TWIST"), events.end());
  EXPECT_GT(last_.DeltaAngle, 0);
  // The line between the fingers goes from (100, 0) to (100, 60). A positive angle means
  // counter-clockwise, in degrees.
  EXPECT_NEAR(last_.DeltaAngle, 30.96f, 0.01f);  // atan(60 / 100)
}

TEST_F(EasyTouchTest, ACancelledTouchEndsAsAnEndedOne) {
  Input::FeedTouchDown(0, {100, 100});
  Frame();
  Input::FeedTouchCancel(0);
  // A short touch that the system cancels therefore still counts as a tap.
  EXPECT_EQ(Frame(), (Events{"EID_ET_TOUCH", "EID_ET_SIMPLE_TAP", "EID_ET_TOUCH_END"}));
}

TEST_F(EasyTouchTest, TouchesOutsideTheScreenAreClamped) {
  Input::FeedTouchDown(0, {-50, 5000});
  Frame();
  EXPECT_EQ(last_.Position, Vector2(0, static_cast<float>(Screen::height())));
}

TEST_F(EasyTouchTest, TheTouchDownPicksTheObjectOnGroundOrModelUnderIt) {
  // The set-up ran Init on a scene without a camera, so the gestures are started again once the
  // camera is in place.
  EasyTouch::Shutdown();
  SceneObject* eye = SceneObject::Create("Main Camera");
  eye->SetTag("MainCamera");
  eye->AddComponent<Camera>();
  eye->GetTransform()->SetPosition({0, 0, -10});
  SceneObject* model = SceneObject::Create("Hero");
  model->SetLayer(NameToLayer("Model"));
  model->AddComponent<BoxCollider>();
  SceneObject* wall = SceneObject::Create("Wall");  // nearer, but on the default layer
  wall->AddComponent<BoxCollider>();
  // The wall stands 7 units from the camera and the hero 10, on the same line. A pick that ignored
  // layers would hit the wall.
  wall->GetTransform()->SetPosition({0, 0, -3});
  EasyTouch::Init();
  Input::FeedTouchDown(0, {960, 540});  // the screen centre: straight ahead
  Frame();
  EXPECT_EQ(last_.PickedObj.Get(), model);
  Input::FeedTouchUp(0);
  // This frame ends the touch and the next passes without one, so the same finger id starts a new
  // touch afterwards.
  Frame();
  Frame();
  Input::FeedTouchDown(0, {10, 10});  // nothing there
  Frame();
  // A touch-down that hits nothing gives no object, rather than keeping the hero from the touch
  // before.
  EXPECT_EQ(last_.PickedObj.Get(), nullptr);
}

class MouseSimulationTest : public EasyTouchTest {
 protected:
  void SetUp() override {
    EasyTouchTest::SetUp();
    // Replaces the touch source after the base set-up, so the same gesture code is now driven by
    // the mouse.
    EasyTouch::SetTouchInput(std::make_unique<SimulateInput>());
  }
};

TEST_F(MouseSimulationTest, AltMirrorsTheMouseThroughTheScreenCentre) {
  auto input = std::make_unique<SimulateInput>();
  // Asked directly in this test, past the gesture code, so the two simulated touches themselves
  // can be compared. The unique pointer above keeps it alive.
  SimulateInput* sim = input.get();
  // Alt is already down one frame before the button, so both touches begin together.
  Input::FeedKey(KeyCode::LeftAlt, true);
  engine_.Step(kFrame);
  Input::FeedMouseMove({100, 100});
  Input::FeedMouseButton(0, true);
  engine_.Step(kFrame);
  const auto touches = sim->GetTouches();
  ASSERT_EQ(touches.size(), 2u);
  EXPECT_EQ(touches[0].position, Vector2(100, 100));
  // Mirrored on a screen of 1920 by 1080: 1920 - 100 = 1820 and 1080 - 100 = 980.
  EXPECT_EQ(touches[1].position, Vector2(1820, 980));
  EXPECT_EQ(touches[0].phase, TouchPhase::Began);
  EXPECT_EQ(touches[1].phase, TouchPhase::Began);
}

TEST_F(MouseSimulationTest, TwoClicksWithinTheIntervalAreAMultipleTap) {
  Input::FeedMouseMove({300, 300});
  Input::FeedMouseButton(0, true);
  Frame(0.05);
  Input::FeedMouseButton(0, false);
  Frame(0.05);
  Input::FeedMouseButton(0, true);
  // The second click opens like an ordinary touch; whether it is a multiple tap shows at the
  // release.
  EXPECT_EQ(Frame(0.15), (Events{"EID_ET_TOUCH_BEGIN", "EID_ET_TOUCH"}));  // 0.25 s after the first
  Input::FeedMouseButton(0, false);
  // The multiple tap takes the place of the simple one, so a listener does not get both for the
  // second click.
  EXPECT_EQ(Frame(0.05), (Events{"EID_ET_TOUCH", "EID_ET_MULTIPLE_TAP", "EID_ET_TOUCH_END"}));
  EXPECT_EQ(last_.TapCount, 2);
}

}  // namespace
}  // namespace corvid
