// Routines: each kind of wait, the immediate first step, ending with the
// component, failures, and nesting.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/engine_loop.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"

namespace corvid {
namespace {

// Seconds per step. The frame numbers expected in the tests follow from it, so changing it moves
// them.
constexpr double kDt = 0.1;

class Host : public Component {};

class RoutineTest : public ::testing::Test {
 protected:
  // Declared before host because members are initialised in this order: the engine has to exist
  // when the object and its component are created.
  EngineLoop engine;
  Host* host = SceneObject::Create("host")->AddComponent<Host>();
  std::vector<std::string> trace;
  // Tags each entry with the current frame, so a trace checks when a step ran as well as the
  // order.
  void Mark(const std::string& what) { trace.push_back(what + "@" + std::to_string(Time::FrameCount())); }
};

// Game time is 0.1 x frame. The 0.25 s wait starts at 0.1, is due at 0.35 and resumes in frame 4
// (0.4). The 0.15 s wait is then due at 0.55 and resumes in frame 6. The flag is set after frame
// 8, so the predicate lets go in frame 9.
TEST_F(RoutineTest, FirstStepRunsAtOnceAndEachWaitKindResumesWhenDue) {
  bool flag = false;
  auto body = [&]() -> Routine {
    Mark("begin");
    co_await NextFrame{};
    Mark("frame");
    co_await WaitForSeconds{0.25};  // game time, from 0.1
    Mark("seconds");
    co_await WaitForSecondsRealtime{0.15};
    Mark("realtime");
    co_await WaitUntil{[&] { return flag; }};
    Mark("until");
  };
  RoutineHandle h = host->StartRoutine(body());
  EXPECT_EQ(trace, std::vector<std::string>{"begin@0"});
  for (int i = 0; i < 8; ++i) engine.Step(kDt);
  EXPECT_FALSE(h.Done());
  flag = true;
  engine.Step(kDt);
  EXPECT_TRUE(h.Done());
  EXPECT_FALSE(h.Failed());
  EXPECT_EQ(trace, (std::vector<std::string>{"begin@0", "frame@1", "seconds@4", "realtime@6", "until@9"}));
}

TEST_F(RoutineTest, NamedPredicatesKeepTheirCapturesAlive) {
  auto flag = std::make_shared<bool>(false);
  // The flag comes in as a parameter, which the coroutine frame copies and owns, so it outlives
  // the temporary lambda that is called here.
  RoutineHandle h = host->StartRoutine([](std::shared_ptr<bool> f) -> Routine {
    auto ready = [f] { return *f; };
    co_await WaitUntil(ready);
  }(flag));
  engine.Step(kDt);
  *flag = true;
  engine.Step(kDt);
  EXPECT_TRUE(h.Done());
  // Only the test's own pointer is left: the finished routine has released its parameter, the
  // lambda and whatever copy the wait held.
  EXPECT_EQ(flag.use_count(), 1);
}

// At scale 0.5 a step adds 0.05 s of game time but 0.1 s of real time. Both routines wait 0.2 s,
// so the real one ends after two steps and the game one after four.
TEST_F(RoutineTest, GameTimeWaitsFollowTheTimeScaleAndRealTimeWaitsDoNot) {
  Time::SetTimeScale(0.5);
  RoutineHandle game = host->StartRoutine([]() -> Routine { co_await WaitForSeconds{0.2}; }());
  RoutineHandle real = host->StartRoutine([]() -> Routine { co_await WaitForSecondsRealtime{0.2}; }());
  engine.Step(kDt);
  engine.Step(kDt);
  EXPECT_TRUE(real.Done());
  EXPECT_FALSE(game.Done());
  engine.Step(kDt);
  engine.Step(kDt);
  EXPECT_TRUE(game.Done());
}

// Update starts the routine within frame 1, and its first step runs at once up to NextFrame. A
// routine pass later in that same frame must not count as the next frame, so the list stays empty
// until frame 2.
TEST_F(RoutineTest, StartedDuringUpdateWaitsAFullFrame) {
  struct Starter : Component {
    std::vector<int64_t> resumed;
    void Update() override {
      if (Time::FrameCount() != 1) return;
      StartRoutine([](std::vector<int64_t>* r) -> Routine {
        co_await NextFrame{};
        r->push_back(Time::FrameCount());
      }(&resumed));
    }
  };
  auto* s = SceneObject::Create("s")->AddComponent<Starter>();
  engine.Step(kDt);
  EXPECT_TRUE(s->resumed.empty());
  engine.Step(kDt);
  EXPECT_EQ(s->resumed, std::vector<int64_t>{2});
}

TEST_F(RoutineTest, ARoutineEndsWithItsComponent) {
  int steps = 0;
  // Counts destructor runs, which shows whether the coroutine frame was really torn down with its
  // locals.
  struct Guard {
    int* destroyed;
    ~Guard() { ++*destroyed; }
  };
  int destroyed = 0;
  RoutineHandle h = host->StartRoutine([](int* steps, int* destroyed) -> Routine {
    Guard g{destroyed};
    // The loop has no exit, so the routine can end only from outside, here through its component.
    for (;;) {
      ++*steps;
      co_await NextFrame{};
    }
  }(&steps, &destroyed));
  engine.Step(kDt);
  EXPECT_EQ(steps, 2);
  // Destroy takes effect at the end of the next step, not here. The count goes 1 at the start, 2
  // after the first step and 3 in the last frame.
  Object::Destroy(host);
  engine.Step(kDt);  // its last frame still runs the routine
  EXPECT_EQ(steps, 3);
  EXPECT_TRUE(h.Done());
  EXPECT_TRUE(h.Stopped());
  EXPECT_EQ(destroyed, 1);  // the frame and its locals are gone
  engine.Step(kDt);
  EXPECT_EQ(steps, 3);
  EXPECT_EQ(engine.Routines().Count(), 0u);
}

// The component goes away while its routine is still on the stack. A running coroutine frame may
// not be destroyed, so the routine carries on to its next co_await and is dropped there without
// being resumed.
TEST_F(RoutineTest, ARoutineMayDestroyItsOwnComponent) {
  RoutineHandle h = host->StartRoutine([](Host* self) -> Routine {
    co_await NextFrame{};
    Object::DestroyImmediate(self->GetSceneObject());
    co_await NextFrame{};
    ADD_FAILURE() << "resumed after its component was destroyed";
  }(host));
  engine.Step(kDt);
  EXPECT_TRUE(h.Done());
  EXPECT_TRUE(h.Stopped());
}

// The three failures differ in where they arise: in a resumed body, in the first step inside
// StartRoutine, and in a wait's predicate. The log order shows that the predicate is not called at
// the start, since its entry comes after that of h, which fails during the step.
TEST_F(RoutineTest, AThrowingRoutineIsLoggedAndEnds) {
  LogCapture log;
  RoutineHandle h = host->StartRoutine([]() -> Routine {
    co_await NextFrame{};
    throw std::runtime_error("routine failed");
  }());
  RoutineHandle at_once = host->StartRoutine([]() -> Routine {
    throw std::runtime_error("failed at once");
    // Never reached, but the keyword is what makes this lambda a coroutine. Without it the
    // exception would leave the call itself, before StartRoutine had a Routine to run.
    co_return;
  }());
  EXPECT_TRUE(at_once.Failed());
  RoutineHandle bad_wait = host->StartRoutine([]() -> Routine {
    co_await WaitUntil{[]() -> bool { throw std::runtime_error("predicate failed"); }};
  }());
  engine.Step(kDt);
  EXPECT_TRUE(bad_wait.Failed());
  // Failed and Stopped exclude each other here: an exception is an end of its own kind, not a stop
  // from outside.
  EXPECT_FALSE(bad_wait.Stopped());
  EXPECT_TRUE(h.Done());
  EXPECT_TRUE(h.Failed());
  EXPECT_EQ(h.Error(), "routine failed");
  EXPECT_EQ(log.Texts(LogLevel::Exception),
            (std::vector<std::string>{"failed at once", "routine failed", "predicate failed"}));
  engine.Step(kDt);  // the engine goes on
}

// The first child ends in frame 1, and the parent starts the second at once. That one throws in
// frame 2, is caught, and the third starts in the same frame. The third throws in frame 3, where
// nothing catches it, so the parent fails; the remaining steps change nothing.
TEST_F(RoutineTest, NestedRoutinesRunInlineAndPassTheirExceptionUp) {
  auto child = [&](bool fail) -> Routine {
    Mark("child");
    co_await NextFrame{};
    if (fail) throw std::runtime_error("child failed");
    Mark("child done");
  };
  auto parent = [&]() -> Routine {
    co_await child(false);
    Mark("parent");
    try {
      co_await child(true);
    } catch (const std::runtime_error& e) {
      Mark(std::string("caught ") + e.what());
    }
    co_await child(true);
    Mark("not reached");
  };
  LogCapture log;
  RoutineHandle h = host->StartRoutine(parent());
  EXPECT_EQ(trace, std::vector<std::string>{"child@0"});
  for (int i = 0; i < 8; ++i) engine.Step(kDt);
  EXPECT_TRUE(h.Failed());
  // The parent goes on in the frame its nested step ends.
  EXPECT_EQ(trace, (std::vector<std::string>{"child@0", "child done@1", "parent@1", "child@1",
                                             "caught child failed@2", "child@2"}));
  // Only the routine that let it escape reports it.
  EXPECT_EQ(log.Texts(LogLevel::Exception), std::vector<std::string>{"child failed"});
}

TEST_F(RoutineTest, ANestedStepOutlivingItsCallerReportsItsOwnFailureAndNoneStartsOnceStopped) {
  auto child = [&](bool fail) -> Routine {
    Mark("child");
    co_await NextFrame{};
    if (fail) throw std::runtime_error("orphan failed");
  };
  LogCapture log;
  RoutineHandle caller = host->StartRoutine([&]() -> Routine { co_await child(true); }());
  // Stops the caller only. The child is already suspended in its NextFrame and still resumes in
  // the next step, where its exception has no caller to go to and is logged as its own.
  host->StopRoutine(caller);
  engine.Step(kDt);
  EXPECT_TRUE(caller.Stopped());
  EXPECT_EQ(log.Texts(LogLevel::Exception), std::vector<std::string>{"orphan failed"});
  // A routine that has just destroyed its own component starts no nested step.
  trace.clear();
  host->StartRoutine([&](Component* self) -> Routine {
    // The call returns into a routine whose component is gone. The co_await that follows must not
    // even enter the child's body, so the trace lacks the "child" mark too.
    Object::DestroyImmediate(self);
    co_await child(false);
    Mark("not reached");
  }(host));
  EXPECT_TRUE(trace.empty());
  EXPECT_EQ(engine.Routines().Count(), 0u);
}

TEST_F(RoutineTest, AThrowingWaitConditionFailsTheRoutineLikeAThrowInItsBody) {
  // Any exception, not only std ones; a nested step's caller receives it.
  auto child = []() -> Routine {
    // Throwing an int makes sure the exception is carried as it is; code that handled only
    // std::exception would miss it.
    co_await WaitUntil{[]() -> bool { throw 42; }};
  };
  LogCapture log;
  RoutineHandle h = host->StartRoutine([&]() -> Routine {
    try {
      co_await child();
    } catch (int) {
      Mark("caught");
    }
  }());
  engine.Step(kDt);
  EXPECT_TRUE(h.Done());
  // An exception that the body catches is no failure: the routine then runs to its normal end and
  // nothing is logged.
  EXPECT_FALSE(h.Failed());
  EXPECT_EQ(trace, std::vector<std::string>{"caught@1"});
  EXPECT_TRUE(log.Texts(LogLevel::Exception).empty());
}

// The 0.3 s wait cannot be over after two steps (0.2 s), so the waiter is still held. Three more
// steps pass that time, and the waiter ends by itself, which is why Stopped stays false.
// StopRoutine shows in the handle at once, with no step between.
TEST_F(RoutineTest, WaitingForAnotherRoutineAndStopping) {
  RoutineHandle slow = host->StartRoutine([]() -> Routine { co_await WaitForSeconds{0.3}; }());
  RoutineHandle waiter = host->StartRoutine([](RoutineHandle other) -> Routine { co_await other; }(slow));
  RoutineHandle forever = host->StartRoutine([]() -> Routine {
    for (;;) co_await NextFrame{};
  }());
  engine.Step(kDt);
  engine.Step(kDt);
  EXPECT_FALSE(waiter.Done());
  host->StopRoutine(forever);
  EXPECT_TRUE(forever.Stopped());
  for (int i = 0; i < 3; ++i) engine.Step(kDt);
  EXPECT_TRUE(slow.Done());
  EXPECT_TRUE(waiter.Done());
  EXPECT_FALSE(waiter.Stopped());
}

}  // namespace
}  // namespace corvid
