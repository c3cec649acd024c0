// Objects, handles, the component life-cycle and the frame loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/app/application.h"
#include "platform/core/component.h"
#include "platform/core/engine_loop.h"
#include "platform/core/log.h"
#include "platform/core/process_state.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"

namespace corvid {
namespace {

constexpr double kDt = 1.0 / 60.0;

// Points at the running fixture's lines and is null at other times. The fixture's engine is
// destroyed after TearDown, so callbacks that arrive while it ends find null here and write
// nothing.
std::vector<std::string>* journal = nullptr;

// Writes one entry as name.moment@frame, for example "A.Start@1". The frame count is 0 until the
// first Step, so whatever happens during setup is marked @0.
void Note(const Component* c, const char* moment) {
  if (journal) journal->push_back(c->Name() + "." + moment + "@" + std::to_string(Time::FrameCount()));
}

// Logs each life-cycle callback it receives, so a test can compare the exact order across objects
// and frames. The update counter is kept apart from the journal, which lets a test clear the lines
// without losing the count.
class Recorder : public Component {
 public:
  int updates = 0;
 protected:
  void Awake() override { Note(this, "Awake"); }
  void OnEnable() override { Note(this, "OnEnable"); }
  void Start() override { Note(this, "Start"); }
  void Update() override {
    ++updates;
    Note(this, "Update");
  }
  void LateUpdate() override { Note(this, "LateUpdate"); }
  void OnDisable() override { Note(this, "OnDisable"); }
  void OnDestroy() override { Note(this, "OnDestroy"); }
};

// Overrides nothing and serves as a second component type, to show that destroying one component
// leaves its neighbour in place.
class Quiet : public Component {};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { journal = &lines; }
  void TearDown() override { journal = nullptr; }
  std::vector<std::string> lines;
  // Declared after lines, so it is destroyed first. GoogleTest builds a new fixture for each test,
  // which gives each one its own engine and an empty journal.
  EngineLoop engine;
};

TEST_F(EngineTest, LifeCycleOrderAcrossFrames) {
  SceneObject* o = SceneObject::Create("A");
  o->AddComponent<Recorder>();
  // Awake and OnEnable run inside AddComponent, before it returns. Start has to wait for the first
  // Step.
  EXPECT_EQ(lines, (std::vector<std::string>{"A.Awake@0", "A.OnEnable@0"}));
  lines.clear();
  engine.Step(kDt);
  engine.Step(kDt);
  // The first Step raises the count to 1 and runs Start, Update and LateUpdate in that order. The
  // second repeats only the last two, since Start is not due again.
  EXPECT_EQ(lines, (std::vector<std::string>{"A.Start@1", "A.Update@1", "A.LateUpdate@1", "A.Update@2",
                                             "A.LateUpdate@2"}));
  lines.clear();
  // Added during a frame: Start comes at the beginning of the next frame, before
  // that frame's Updates.
  struct Spawner : Component {
    void Update() override {
      // The flag limits this to one Recorder. Without it, each frame would add another and the
      // expected list below would not hold.
      if (!done) GetSceneObject()->AddComponent<Recorder>();
      done = true;
    }
    bool done = false;
  };
  SceneObject* b = SceneObject::Create("B");
  b->AddComponent<Spawner>();
  engine.Step(kDt);
  engine.Step(kDt);
  // In frame 3, B's Update adds the Recorder, whose Awake and OnEnable run within that call, but
  // it gets no Update or LateUpdate yet. In frame 4, B.Start comes even before A.Update, although
  // A is the older object: pending Starts are finished before the first Update of the frame.
  EXPECT_EQ(lines, (std::vector<std::string>{"A.Update@3", "B.Awake@3", "B.OnEnable@3", "A.LateUpdate@3",
                                             "B.Start@4", "A.Update@4", "B.Update@4", "A.LateUpdate@4",
                                             "B.LateUpdate@4"}));
}

TEST_F(EngineTest, DestroyIsDeferredToTheEndOfTheFrameAndHandlesReadAsNone) {
  SceneObject* o = SceneObject::Create("A");
  auto* r = o->AddComponent<Recorder>();
  SceneObject* child = SceneObject::Create("C");
  child->GetTransform()->SetParent(o->GetTransform());
  child->AddComponent<Recorder>();
  Handle<SceneObject> ho(o), hc(child);
  Handle<Recorder> hr(r);
  // Uses up frame 1 with its Start calls, so that the journal compared below holds only the frame
  // of the destruction.
  engine.Step(kDt);
  lines.clear();
  // Only marks the object. The handles stay valid and DestroyPending turns true, while the removal
  // itself happens inside the next Step.
  Object::Destroy(o);
  EXPECT_TRUE(ho);  // still there until the end of the frame
  EXPECT_TRUE(o->DestroyPending());
  engine.Step(kDt);
  EXPECT_FALSE(ho);
  EXPECT_FALSE(hc);
  // The child and the component go with the object, though only the object was passed to Destroy.
  EXPECT_FALSE(hr);
  EXPECT_EQ(hr.Get(), nullptr);
  // Assigned stays true after the target is gone, which tells a handle whose object was destroyed
  // from one that was not set at all.
  EXPECT_TRUE(hr.Assigned());
  // It still had its Update in the frame of its destruction.
  EXPECT_EQ(lines, (std::vector<std::string>{"A.Update@2", "C.Update@2", "A.LateUpdate@2", "C.LateUpdate@2",
                                             "A.OnDisable@2", "A.OnDestroy@2", "C.OnDisable@2", "C.OnDestroy@2"}));
  // The object also has to leave the list of roots and the lookup by name, not just the handles.
  EXPECT_TRUE(engine.Roots().empty());
  EXPECT_EQ(SceneObject::Find("A"), nullptr);
}

TEST_F(EngineTest, DestroyImmediateAndComponentDestroy) {
  SceneObject* o = SceneObject::Create("A");
  auto* r = o->AddComponent<Recorder>();
  auto* q = o->AddComponent<Quiet>();
  Handle<Recorder> hr(r);
  Handle<Quiet> hq(q);
  // Frees the component at once, so r must not be used from here on. Only the handle may be asked
  // about it.
  Object::DestroyImmediate(r);
  EXPECT_FALSE(hr);
  EXPECT_EQ(o->GetComponent<Recorder>(), nullptr);
  // The object and its other component are untouched, and the lookup still returns the same
  // pointer.
  EXPECT_EQ(o->GetComponent<Quiet>(), q);
  // No Step has run, so the callback is marked with frame 0. That shows it came from
  // DestroyImmediate itself and not from a frame's end.
  EXPECT_EQ(lines.back(), "A.OnDestroy@0");
  {
    LogCapture log;
    // An object cannot lose its transform: the request is refused with a log message. The object
    // stays usable and is destroyed as a whole just below.
    Object::Destroy(o->GetTransform());
    EXPECT_TRUE(log.Contains("cannot be destroyed"));
  }
  Handle<SceneObject> ho(o);
  Object::DestroyImmediate(o);
  EXPECT_FALSE(ho);
  EXPECT_FALSE(hq);
}

// Runs a function set by the test from within OnDestroy, so that a test can act in the middle of a
// destruction. The check for an empty hook matters because calling an empty std::function throws.
class OnDestroyHook : public Component {
 public:
  std::function<void()> hook;
 protected:
  void OnDestroy() override {
    if (hook) hook();
  }
};

TEST_F(EngineTest, ImmediateDestructionFromOnDestroyWaitsForTheDestructionUnderWay) {
  // A child that takes its parent with it, and a component that takes its own object:
  // both would free what the running destruction still walks.
  SceneObject* parent = SceneObject::Create("P");
  SceneObject* child = SceneObject::Create("C");
  child->GetTransform()->SetParent(parent->GetTransform());
  // Destroying the child runs this hook, which asks for the parent while the child, itself part of
  // the parent's hierarchy, is still being taken apart.
  child->AddComponent<OnDestroyHook>()->hook = [parent] { Object::DestroyImmediate(parent); };
  SceneObject* solo = SceneObject::Create("S");
  auto* own = solo->AddComponent<OnDestroyHook>();
  own->hook = [solo] { Object::DestroyImmediate(solo); };
  Handle<SceneObject> hp(parent), hc(child), hs(solo);
  Object::DestroyImmediate(child);
  Object::DestroyImmediate(own);
  EXPECT_FALSE(hc);
  // Both requests made from within OnDestroy were put off, so the parent and the solo object are
  // still there. The Step that follows carries them out.
  EXPECT_TRUE(hp && hs);
  engine.Step(kDt);
  EXPECT_FALSE(hp);
  EXPECT_FALSE(hs);
  EXPECT_TRUE(engine.Roots().empty());
}

TEST_F(EngineTest, ActiveFlagsEnableAndDisableTheHierarchy) {
  SceneObject* parent = SceneObject::Create("P");
  SceneObject* child = SceneObject::Create("C");
  child->GetTransform()->SetParent(parent->GetTransform());
  // Switched off before the component is added, so the Recorder starts its life under an inactive
  // parent.
  parent->SetActive(false);
  auto* r = child->AddComponent<Recorder>();
  EXPECT_TRUE(lines.empty());  // Awake waits for the object to become active
  engine.Step(kDt);
  EXPECT_EQ(r->updates, 0);
  EXPECT_FALSE(child->ActiveInHierarchy());
  // The child's own flag is still set. Only the combined state, which includes the parent, is
  // false, and that is what holds back Awake and Update.
  EXPECT_TRUE(child->ActiveSelf());
  EXPECT_EQ(SceneObject::Find("C"), nullptr);  // inactive objects are not found
  parent->SetActive(true);
  // Switching the parent on runs the delayed Awake and OnEnable at once, in the usual order. One
  // Step has passed, hence @1.
  EXPECT_EQ(lines, (std::vector<std::string>{"C.Awake@1", "C.OnEnable@1"}));
  engine.Step(kDt);
  EXPECT_EQ(r->updates, 1);
  r->SetEnabled(false);
  engine.Step(kDt);
  // A disabled component is skipped in frame 3, so the count stays at 1. Once enabled again, it
  // resumes in frame 4 and reaches 2.
  EXPECT_EQ(r->updates, 1);
  r->SetEnabled(true);
  engine.Step(kDt);
  EXPECT_EQ(r->updates, 2);
  // A slash in the name describes a path from parent to child.
  EXPECT_EQ(SceneObject::Find("P/C"), child);
  EXPECT_EQ(child->GetComponentInParent<Recorder>(), r);
  EXPECT_EQ(parent->GetComponentInChildren<Recorder>(), r);
  EXPECT_EQ(parent->GetComponentsInChildren<Recorder>(), std::vector<Recorder*>{r});
  child->SetActive(false);
  EXPECT_TRUE(parent->GetComponentsInChildren<Recorder>().empty());
  // The search leaves out inactive objects unless true is passed, as here.
  EXPECT_EQ(parent->GetComponentsInChildren<Recorder>(true), std::vector<Recorder*>{r});
  child->SetActive(true);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "C.Start@2"), 1);  // Start only once
}

TEST_F(EngineTest, TransformKeepsWorldPoseWhenReparented) {
  SceneObject* a = SceneObject::Create("A");
  SceneObject* b = SceneObject::Create("B");
  a->GetTransform()->SetLocalPosition({1, 2, 3});
  a->GetTransform()->SetLocalEulerAngles({0, 90, 0});
  a->GetTransform()->SetLocalScale({2, 2, 2});
  b->GetTransform()->SetPosition({1, 2, 5});
  // Reparenting leaves the world pose alone and recalculates the local one, so the position read
  // next must still be (1, 2, 5).
  b->GetTransform()->SetParent(a->GetTransform());
  const Vector3 p = b->GetTransform()->Position();
  EXPECT_NEAR(p.x, 1, 1e-5);
  EXPECT_NEAR(p.y, 2, 1e-5);
  EXPECT_NEAR(p.z, 5, 1e-5);
  // Local: the offset (0, 0, 2) rotated back by 90 degrees about y and halved.
  const Vector3 l = b->GetTransform()->LocalPosition();
  // The world offset is (1, 2, 5) - (1, 2, 3) = (0, 0, 2). Turned back by 90 degrees about y it is
  // (-2, 0, 0), and divided by the parent's scale of 2 it is (-1, 0, 0).
  EXPECT_NEAR(l.x, -1, 1e-5);
  EXPECT_NEAR(l.z, 0, 1e-5);
  EXPECT_EQ(b->Parent(), a);
  EXPECT_EQ(engine.Roots().size(), 1u);
  // A parent cannot become its own child's child.
  LogCapture log;
  // Would close a loop in the hierarchy, since b already hangs under a. The call is refused and
  // logged, and a stays a root.
  a->GetTransform()->SetParent(b->GetTransform());
  EXPECT_EQ(a->Parent(), nullptr);
  EXPECT_TRUE(log.Contains("descendant"));
}

// Roots leave the list without renumbering the others: whatever went, in
// whatever order, what is left keeps the order the roots were made in, and
// becoming a root again puts one last.
TEST_F(EngineTest, RootsKeepTheirOrderWhateverGoesAndHowever) {
  std::vector<SceneObject*> made;
  // The names run from r0 to r3 twice, so made[1] and made[5] are both "r1". This lets the lookups
  // below show which of two equal names is found.
  for (int i = 0; i < 8; ++i) made.push_back(SceneObject::Create(std::string("r") + std::to_string(i % 4)));  // not "r" + ...: a false -Wrestrict of GCC 12
  Object::Destroy(made[0]);  // at the end of the frame
  SceneObject::DestroyImmediate(made[5]);
  made[6]->GetTransform()->SetParent(made[7]->GetTransform());  // no longer a root
  EXPECT_EQ(SceneObject::Find("r1"), made[1]);
  engine.Step(0.01);
  EXPECT_EQ(SceneObject::Find("r0"), made[4]);  // the first r0 went at the frame's end
  // Of the eight, 0 and 5 were destroyed and 6 became a child, which leaves 1, 2, 3, 4 and 7 in
  // the order they were made.
  EXPECT_EQ(engine.Roots(), (std::vector<SceneObject*>{made[1], made[2], made[3], made[4], made[7]}));
  made[6]->GetTransform()->SetParent(nullptr);
  SceneObject::DestroyImmediate(made[1]);
  SceneObject::DestroyImmediate(made[2]);
  // made[6] now stands behind made[7]: it joined the list again at the end and did not return to
  // its old place.
  EXPECT_EQ(engine.Roots(), (std::vector<SceneObject*>{made[3], made[4], made[7], made[6]}));
  SceneObject* late = SceneObject::Create("late");
  EXPECT_EQ(engine.Roots(), (std::vector<SceneObject*>{made[3], made[4], made[7], made[6], late}));
}

TEST_F(EngineTest, ExceptionsInCallbacksAreLoggedAndTheFrameGoesOn) {
  struct Thrower : Component {
    void Update() override { throw std::runtime_error("boom in update"); }
  };
  // Created before the Recorder, so its Update throws first. The Recorder's count of 1 then shows
  // that the exception ended only that one callback and not the frame.
  SceneObject::Create("T")->AddComponent<Thrower>();
  auto* r = SceneObject::Create("R")->AddComponent<Recorder>();
  LogCapture log;
  engine.Step(kDt);
  EXPECT_EQ(log.Texts(LogLevel::Exception), std::vector<std::string>{"boom in update"});
  EXPECT_EQ(r->updates, 1);
}

TEST_F(EngineTest, PostedActionsRunOnTheNextFrameFromAnyThread) {
  int ran = 0;
  std::thread t([&] { EXPECT_TRUE(EngineLoop::Post([&] { ++ran; })); });
  // Joining before the check means the action has certainly been posted, so ran still being 0
  // shows that Post only queues it. The counter can be a plain int because the action runs on the
  // thread that calls Step.
  t.join();
  EXPECT_EQ(ran, 0);
  engine.Step(kDt);
  EXPECT_EQ(ran, 1);
}

TEST_F(EngineTest, StepUntilWaitsForOutstandingAsyncWorkInRealTime) {
  bool done = false;
  auto work = std::make_shared<EngineLoop::AsyncWork>();
  // The lambda is mutable because it resets its own copy of the shared pointer.
  std::thread t([&done, work]() mutable {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Posted before the work is released. In the other order there would be a moment with neither
    // outstanding work nor a queued action, and the wait could end too early.
    EngineLoop::Post([&done] { done = true; });
    work.reset();
  });
  work.reset();  // only the worker holds it now
  EXPECT_TRUE(engine.StepUntil([&] { return done; }, kDt, 3));
  t.join();
  // The count falls back to zero once the last owner has let go of the work, which the join above
  // guarantees.
  EXPECT_EQ(EngineLoop::PendingAsyncWork(), 0);
}

TEST_F(EngineTest, ClocksFollowScaleAndTheFrameCount) {
  Time::SetTimeScale(0.5);
  engine.Step(0.1);
  engine.Step(0.1);
  // Two steps of 0.1 at half speed add 0.05 each to the game clock, which gives 0.1. The unscaled
  // and real-time clocks take the full 0.2.
  EXPECT_NEAR(Time::GameTime(), 0.1, 1e-9);
  EXPECT_NEAR(Time::UnscaledTime(), 0.2, 1e-9);
  EXPECT_NEAR(Time::RealtimeSinceStartup(), 0.2, 1e-9);
  EXPECT_NEAR(Time::DeltaTime(), 0.05, 1e-9);
  EXPECT_EQ(Time::FrameCount(), 2);
  engine.Step(10.0);  // a stall does not jump the game clock
  EXPECT_NEAR(Time::UnscaledDeltaTime(), Time::MaximumDeltaTime(), 1e-9);
}

TEST_F(EngineTest, RunStopsAfterTheFramesOrOnQuit) {
  EXPECT_EQ(engine.Run({.frames = 30, .fast = true}), 30);
  // 30 frames make half a second of game time, so a fast run without a given rate advances 1/60
  // per frame.
  EXPECT_NEAR(Time::GameTime(), 0.5, 1e-9);
  struct Quitter : Component {
    void Update() override {
      // Tests for equality, so it asks to quit in one frame only and leaves the paced run below
      // alone.
      if (Time::FrameCount() == 35) Application::Quit();
    }
  };
  SceneObject::Create("Q")->AddComponent<Quitter>();
  // A frame count of -1 sets no limit, so only Quit ends the run. 30 frames have already passed,
  // so frames 31 to 35 run: five, counting the one that quits.
  EXPECT_EQ(engine.Run({.frames = -1, .fast = true}), 5);
  ResetProcessState();
  // Paced: 6 frames at 120 per second take about 50 ms of real time.
  const double before = Time::RealtimeSinceStartup();
  EXPECT_EQ(engine.Run({.frames = 6, .fast = false, .fps = 120}), 6);
  // 6 / 120 is 0.05 s. The lower bound of 0.03 leaves room for imprecise pacing, yet an unpaced
  // run would normally fall below it.
  EXPECT_GT(Time::RealtimeSinceStartup() - before, 0.03);
}

TEST_F(EngineTest, PersistentObjectsSurviveEngineSceneLoads) {
  SceneObject* keep = SceneObject::Create("Keep");
  SceneObject* child = SceneObject::Create("Child");
  child->GetTransform()->SetParent(keep->GetTransform());
  // Called on the child but applied to its root, which is why keep reads as persistent below
  // without having been marked directly.
  child->MarkPersistent();  // marks its root
  SceneObject* gone = SceneObject::Create("Gone");
  Handle<SceneObject> hk(keep), hg(gone);
  EXPECT_TRUE(keep->Persistent());
  EXPECT_FALSE(gone->Persistent());
  // A scene without objects, so whatever is left after loading it must have survived from before.
  auto empty = Scene::FromJson(R"({"name": "next", "objects": []})", "next.json");
  engine.LoadScene(empty);
  engine.Step(kDt);
  EXPECT_TRUE(hk);
  EXPECT_FALSE(hg);
  EXPECT_EQ(engine.ActiveSceneName(), "next");
}

TEST(HandleTest, AnEndingEngineAlsoTakesObjectsCreatedByOnDestroy) {
  // Declared outside the block so that it outlives the engine and can be read after the engine has
  // ended.
  Handle<SceneObject> late;
  {
    EngineLoop engine;
    SceneObject::Create("A")->AddComponent<OnDestroyHook>()->hook = [&late] { late = SceneObject::Create("late"); };
  }
  // Assigned shows that the hook really ran and created an object. The handle reading as none then
  // shows that this late object was destroyed too.
  EXPECT_TRUE(late.Assigned());
  EXPECT_FALSE(late);
}

TEST(HandleTest, NonSceneObjectsReadAsNoneOnceDestroyed) {
  auto asset = std::make_unique<Object>("asset");
  Handle<Object> h(asset.get());
  EXPECT_TRUE(h);
  // Ends the object's life without freeing its memory, which still belongs to the unique_ptr. That
  // is why Alive can be called on it afterwards.
  Object::Destroy(asset.get());
  EXPECT_FALSE(h);
  EXPECT_FALSE(asset->Alive());
  // Made from an object that is already destroyed, and read only after its memory is freed. It
  // must be none all the same.
  Handle<Object> later(asset.get());
  asset.reset();
  EXPECT_FALSE(later);
  EXPECT_FALSE(Object::IsAlive(nullptr));
}

}  // namespace
}  // namespace corvid
