/*
 * Boots a scene in a simulated engine, advances time in fixed steps and compares the order of log
 * lines and service calls. Settings, platform and service callbacks are put in place before the
 * scene loads, because the boot reads them as it runs. Launcher waits, then chooses between an
 * update and a direct start; Startup brings the services up and afterwards pumps them each frame.
 * The LaunchTest fixture holds the engine and the recorded calls, and its later tests try small
 * components on that engine without booting.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "boot/delay.h"
#include "boot/game_root.h"
#include "boot/launcher.h"
#include "boot/single_object.h"
#include "boot/startup.h"
#include "support/boot_fixture.h"
#include "platform/core/engine_loop.h"
#include "platform/core/log.h"
#include "platform/core/process_state.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"

namespace corvid {
namespace {

constexpr const char* kBootScene = R"({"name": "boot", "objects": [
  {"name": "Launcher", "components": [{"type": "Launcher"}, {"type": "Startup"}]}]})";

// The direct-start line has to stay last: cases that must not log it drop it with pop_back.
const std::vector<std::string> kDoneWhenLines = {
    "SDKDebug GameSettings login_type = Domestic", "ModulesMgr Modules_Mgr Construction()",
    "ModulesMgr Modules_Mgr Init()", "Hotfix Launcher Start !EnableHotUpdate"};

// The lines of `all` that are among `wanted`, in the order they were logged.
std::vector<std::string> Only(const std::vector<std::string>& all, const std::vector<std::string>& wanted) {
  std::vector<std::string> out;
  for (const auto& line : all) {
    if (std::find(wanted.begin(), wanted.end(), line) != wanted.end()) out.push_back(line);
  }
  return out;
}

// A Lua host stand-in: takes `frames` frames, recording what it was given.
Routine FakeLuaInit(std::vector<std::string>* calls, std::string boot, int frames) {
  // Recorded before the first co_await, so the call shows up in the step that starts the routine.
  // With 2 frames to wait, start-up stays unfinished for at least one further engine step.
  calls->push_back("lua_init " + boot);
  for (int i = 0; i < frames; ++i) co_await NextFrame{};
}

// Waits a frame first, so the exception comes out of a resumed routine and not out of the call
// that created it.
Routine ThrowingStep() {
  co_await NextFrame{};
  throw std::runtime_error("lua state broke");
}

class LaunchTest : public BootFixture {
 protected:
  void Boot(const char* scene = kBootScene) { engine_.LoadSceneNow(*Scene::FromJson(scene, "boot.json")); }
  // 3.5 s of launcher wait and a little more.
  void RunSeconds(double seconds) {
    // 0.25 is exact in binary, so the sum does not drift: 4 seconds are 16 steps, two more than
    // the 3.5 s wait takes.
    for (double t = 0; t < seconds; t += 0.25) engine_.Step(0.25);
  }
  // Frames until the start-up routine has finished (at most 10 s).
  bool RunUntilInited() {
    // Instance is tested first because it can be null. 40 steps of 0.25 s make up the 10 s limit.
    return engine_.StepUntil([] { return Startup::Instance && Startup::Instance->m_Inited; }, 0.25, 40);
  }
  // Records every service call in order.
  void RecordAllServices() {
    auto& s = Services();
    auto rec = [this](const char* name) { return [this, name] { calls_.push_back(name); }; };
    s.resource_init = rec("resource_init");
    s.camera_init = rec("camera_init");
    s.network_init = rec("network_init");
    s.easytouch_init = rec("easytouch_init");
    s.pelican_sdk_init = rec("pelican_sdk_init");
    s.easytouch_update = rec("easytouch_update");
    s.resource_update = rec("resource_update");
    s.easytouch_shutdown = rec("easytouch_shutdown");
    s.resource_shutdown = rec("resource_shutdown");
    s.lua_shutdown = rec("lua_shutdown");
    s.network_shutdown = rec("network_shutdown");
    s.camera_shutdown = rec("camera_shutdown");
    // The returned object is not called GameRoot, so finding one by that name later proves that
    // start-up renamed it.
    s.resource_load_object = [this](const std::string& path) {
      calls_.push_back("load " + path);
      return SceneObject::Create("instantiated");
    };
    s.lua_init = [this](Component&, const std::string& boot) { return FakeLuaInit(&calls_, boot, 2); };
  }

  EngineLoop engine_;
  std::vector<std::string> calls_;
};

using DoneWhenTest = BootFixture;

// Boots once per case and compares which milestone lines appear. The direct-start line is expected
// only with EnableHotUpdate off; on the desktop and editor platforms the game still starts with it
// on, but without that line.
TEST_F(DoneWhenTest, LinesInOrderAndTheHotUpdateSwitch) {
  struct Case {
    RuntimePlatform platform;
    bool hot_update;
    bool want_direct_line;
  } cases[] = {
      {RuntimePlatform::LinuxPlayer, false, true},
      {RuntimePlatform::Android, false, true},
      {RuntimePlatform::LinuxPlayer, true, false},  // desktop: the update is skipped silently
      {RuntimePlatform::Editor, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(RuntimePlatformName(c.platform) + std::string(c.hot_update ? " hot update" : ""));
    // A fresh process per case, in the same folder.
    ResetProcessState();
    UseGameFolder();
    InstallBootModule();
    Application::SetPlatform(c.platform);
    WriteStandardGame(c.hot_update ? R"({"EnableHotUpdate": true, "LoginType": 1})"
                                   : R"({"EnableHotUpdate": false, "LoginType": 1})");
    // Declared outside the engine's block, so it outlives the engine and also catches lines logged
    // during teardown.
    LogCapture log;
    {
      EngineLoop engine;
      engine.LoadSceneNow(*Scene::FromJson(kBootScene, "boot.json"));
      for (int i = 0; i < 13; ++i) engine.Step(0.25);  // 3.25 s: still waiting
      EXPECT_TRUE(log.Texts(LogLevel::Info).empty());
      // The 14th step reaches 3.5 s, where the launcher's wait ends; the 15th, at 3.75 s, leaves
      // start-up a frame to finish.
      engine.Step(0.25);
      engine.Step(0.25);
      ASSERT_NE(Startup::Instance, nullptr);
      EXPECT_TRUE(Startup::Instance->m_Inited);
    }
    auto want = kDoneWhenLines;
    if (!c.want_direct_line) want.pop_back();
    EXPECT_EQ(Only(log.Texts(), kDoneWhenLines), want);
    EXPECT_FALSE(StartupStatus::Failure().has_value());
  }
}

// The launcher finds no update controller, logs that and falls back to starting the game; the boot
// template that cannot be loaded gives the second error. Neither stops start-up, as m_Inited
// shows.
TEST_F(LaunchTest, MobileHotUpdateWithoutControllerSaysSoAndStartsTheGame) {
  Application::SetPlatform(RuntimePlatform::IPhonePlayer);
  WriteStandardGame(R"({"EnableHotUpdate": true})");
  LogCapture log;
  Boot();
  RunSeconds(4);
  EXPECT_TRUE(log.Contains("Hotfix StartHotUpdate"));
  EXPECT_EQ(log.Texts(LogLevel::Error), (std::vector<std::string>{Launcher::kNoUpdateController,
                                                                   std::string(Startup::kBootTemplateNotLoaded) +
                                                                       "Base/Prefabs/GameRoot.prefab"}));
  EXPECT_TRUE(Startup::Instance->m_Inited);
}

TEST_F(LaunchTest, AnEmptyBootTemplateAsksForNoneAndIsNoError) {
  Application::SetPlatform(RuntimePlatform::IPhonePlayer);
  WriteStandardGame(R"({"EnableHotUpdate": true})");
  LogCapture log;
  Boot(R"({"name": "boot", "objects": [{"name": "Launcher", "components": [
      {"type": "Launcher"}, {"type": "Startup", "fields": {"bootPrefab": ""}}]}]})");
  RunSeconds(4);
  EXPECT_EQ(log.Texts(LogLevel::Error), std::vector<std::string>{Launcher::kNoUpdateController});
  EXPECT_TRUE(Startup::Instance->m_Inited);
}

// The callbacks write into one list, so recovery, root visibility, update and game start are
// checked as a single sequence.
TEST_F(LaunchTest, MobileHotUpdateHandsOverToTheController) {
  Application::SetPlatform(RuntimePlatform::Android);
  WriteStandardGame(R"({"EnableHotUpdate": true})");
  std::vector<std::string> update;
  Services().update_start_do_update = [&](bool debug) { update.push_back(debug ? "start debug" : "start"); };
  Services().update_set_root_active = [&](bool on) { update.push_back(on ? "show" : "hide"); };
  // A chain cut short or a failed start is dealt with before the update looks at versions.
  Services().update_recover_at_start = [&] { update.push_back("recover"); };
  Services().update_game_starting = [&] { update.push_back("starting"); };
  Services().update_game_started = [&](bool ok) { update.push_back(ok ? "init returned" : "failed"); };
  Boot();
  RunSeconds(4);
  // The comparison is exact, so it also shows that no game start was reported while the controller
  // was in charge.
  EXPECT_EQ(update, (std::vector<std::string>{"recover", "show", "start"}));
  EXPECT_FALSE(Startup::Instance->m_Inited);  // the controller calls StartGame when it is done
  Launcher::Instance->StartGame();
  engine_.Step(0.1);
  EXPECT_TRUE(Startup::Instance->m_Inited);
  EXPECT_EQ(update, (std::vector<std::string>{"recover", "show", "start", "starting", "init returned", "hide"}));
}

TEST_F(LaunchTest, ServicesComeUpPumpAndGoDownInOrder) {
  WriteStandardGame(R"({"EnableHotUpdate": false})");
  RecordAllServices();
  Boot();
  // Stops after the first step that records anything, so the seven entries below come from one
  // frame, up to the wait for the Lua host.
  ASSERT_TRUE(engine_.StepUntil([&] { return !calls_.empty(); }, 0.25, 40));
  // The routine's first step ran at once: everything up to the Lua host.
  EXPECT_EQ(calls_, (std::vector<std::string>{"resource_init", "load Base/Prefabs/GameRoot.prefab", "camera_init",
                                              "network_init", "easytouch_init", "pelican_sdk_init",
                                              "lua_init Bootstrap.lua"}));
  EXPECT_NE(SceneObject::Find("GameRoot"), nullptr);  // renamed after its file
  int ran = 0;
  GameThreadQueue::Dispatch([&] { ++ran; });
  calls_.clear();
  engine_.Step(0.25);
  EXPECT_FALSE(Startup::Instance->m_Inited);
  EXPECT_EQ(ran, 0);  // nothing is pumped before start-up has finished
  EXPECT_TRUE(calls_.empty());
  ASSERT_TRUE(RunUntilInited());
  EXPECT_EQ(ran, 0);  // queued during start-up: runs on the first frame after it
  engine_.Step(0.25);
  EXPECT_EQ(ran, 1);
  calls_.clear();
  engine_.Step(0.25);
  EXPECT_EQ(calls_, (std::vector<std::string>{"easytouch_update", "resource_update"}));
  calls_.clear();
  // Shutdown is not the reverse of start-up: resource_init runs first, yet resource_shutdown comes
  // second, ahead of Lua, network and camera.
  Object::DestroyImmediate(Startup::Instance->GetSceneObject());
  EXPECT_EQ(calls_, (std::vector<std::string>{"easytouch_shutdown", "resource_shutdown", "lua_shutdown",
                                              "network_shutdown", "camera_shutdown"}));
  EXPECT_FALSE(GameThreadQueue::IsInited());
}

// The duplicate marks itself while being added and is gone after the next step. Exactly one pair
// of update calls proves that it neither pumped the services a second time nor shut them down.
TEST_F(LaunchTest, SecondBootComponentDestroysItselfAndShutsNothingDown) {
  WriteStandardGame(R"({"EnableHotUpdate": false})");
  RecordAllServices();
  Boot();
  ASSERT_TRUE(RunUntilInited());
  Startup* first = Startup::Instance;
  calls_.clear();
  SceneObject* copy = SceneObject::Create("copy");
  Startup* second = copy->AddComponent<Startup>();
  EXPECT_TRUE(second->destroySelf);
  engine_.Step(0.25);
  EXPECT_EQ(SceneObject::Find("copy"), nullptr);
  EXPECT_EQ(Startup::Instance, first);
  EXPECT_EQ(calls_, (std::vector<std::string>{"easytouch_update", "resource_update"}));
  EXPECT_TRUE(GameThreadQueue::IsInited());
}

TEST_F(LaunchTest, FailingServiceEndsStartUpWithoutPumping) {
  WriteStandardGame(R"({"EnableHotUpdate": false})");
  RecordAllServices();
  // Has to follow RecordAllServices, which would otherwise overwrite it with the recording host.
  Services().lua_init = [](Component&, const std::string&) { return ThrowingStep(); };
  std::vector<bool> started;
  Services().update_game_started = [&](bool ok) { started.push_back(ok); };
  LogCapture log;
  Boot();
  // Runs well past the 3.5 s wait and the throw, so a second report of the failure would show up
  // in `started`.
  RunSeconds(5);
  EXPECT_FALSE(Startup::Instance->m_Inited);
  EXPECT_EQ(started, std::vector<bool>{false});  // a failed start of a new version rolls it back
  ASSERT_TRUE(StartupStatus::Failure().has_value());
  EXPECT_NE(StartupStatus::Failure()->find("lua state broke"), std::string::npos);
  calls_.clear();
  engine_.Step(0.25);
  EXPECT_TRUE(calls_.empty());
}

TEST_F(LaunchTest, MissingSettingsFailTheLauncherStep) {
  // Only the log configuration is written, so reading the settings fails. The error is kept in
  // StartupStatus and does not escape from the engine step.
  WriteResource("log_config.json", kAllTags);
  Boot();
  RunSeconds(4);
  ASSERT_TRUE(StartupStatus::Failure().has_value());
  EXPECT_NE(StartupStatus::Failure()->find("game_settings"), std::string::npos);
  EXPECT_FALSE(Startup::Instance->m_Inited);
}

TEST_F(LaunchTest, IsDebugFollowsTheLiveBootComponent) {
  EXPECT_FALSE(Startup::isDebug());
  SceneObject* o = SceneObject::Create("boot");
  Startup* s = o->AddComponent<Startup>();
  // Only the first element spells out std::pair: it fixes the element type of the list, and the
  // other braces convert to it.
  for (auto [mode, want] : {std::pair{Startup::DebugMode::DEFAULT, false}, {Startup::DebugMode::RELEASE, false},
                            {Startup::DebugMode::DEBUG, true}}) {
    s->debugMode = mode;
    EXPECT_EQ(Startup::isDebug(), want);
  }
  Object::DestroyImmediate(o);
  EXPECT_FALSE(Startup::isDebug());
}

// Tasks run by due time and, for equal delays, in the order they were added: "late" is added first
// but runs last.
TEST_F(LaunchTest, DelayRunsDueTasksInScheduleOrderAndSurvivesThrows) {
  Delay* delay = SceneObject::Create("delay")->AddComponent<Delay>();
  ASSERT_EQ(Delay::Instance, delay);
  std::vector<std::string> ran;
  LogCapture log;
  delay->Invoke(0.5, [&] { ran.push_back("late"); });
  delay->Invoke(0, [&] { ran.push_back("a"); });
  delay->Invoke(0, [&] { throw std::runtime_error("bad task"); });
  delay->Invoke(0, [&] {
    ran.push_back("b");
    // Due at once, so it runs in the same step; the list of tasks therefore grows while one of
    // them is running.
    delay->Invoke(0, [&] { ran.push_back("scheduled by b"); });
  });
  EXPECT_TRUE(ran.empty());
  engine_.Step(0.1);
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "scheduled by b"}));
  const auto errors = log.Texts(LogLevel::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("bad task:", 0), 0u) << errors[0];
  // 0.35 s have passed after this step and 0.6 s after the next, so the 0.5 s task comes due in
  // the second one.
  engine_.Step(0.25);
  engine_.Step(0.25);
  EXPECT_EQ(ran.back(), "late");
  EXPECT_TRUE(delay->m_DelayTasks.empty());

  // A task scheduled from an action ahead of the running one (a negative
  // delay) still runs once, and the running one does not run again.
  ran.clear();
  delay->Invoke(0, [&] {
    ran.push_back("outer");
    // The due time lies 10 s in the past, ahead of the task still running. Removing the front
    // entry after the call would then drop "inner" and run "outer" again.
    delay->Invoke(-10, [&] { ran.push_back("inner"); });
  });
  engine_.Step(0.1);
  EXPECT_EQ(ran, (std::vector<std::string>{"outer", "inner"}));
  EXPECT_TRUE(delay->m_DelayTasks.empty());
}

// The first object to claim an id keeps it, and a later one is destroyed by the next step.
// Destroying the holder frees the id for a third instance.
TEST_F(LaunchTest, SingleObjectKeepsOneLiveObjectPerId) {
  // Fields are set before creation, as a template or scene does it.
  const char* tmpl = R"({"name": "hud", "components": [{"type": "SingleObject", "fields": {"id": "hud"}}]})";
  auto t = ObjectTemplate::FromJson(tmpl, "hud.json");
  Handle<SceneObject> first = t->Instantiate();
  EXPECT_EQ(SingleObject::Find("hud"), first.Get());
  Handle<SceneObject> second = t->Instantiate();
  engine_.Step(0.1);
  EXPECT_FALSE(second.Alive());
  EXPECT_TRUE(first.Alive());
  Object::DestroyImmediate(first.Get());
  EXPECT_EQ(SingleObject::Find("hud"), nullptr);
  Handle<SceneObject> third = t->Instantiate();
  engine_.Step(0.1);
  EXPECT_TRUE(third.Alive());
  EXPECT_EQ(SingleObject::Find("hud"), third.Get());
}

}  // namespace
}  // namespace corvid

namespace corvid {
namespace {

// The canvas field is a path beginning with the root's own name; it is already resolved to the
// child before any frame runs.
TEST_F(LaunchTest, GameRootLooksUpThroughItsContainerAndPersistentObjectsSurviveScenes) {
  const char* root_tmpl = R"({"name": "GameRoot", "children": [{"name": "Canvas2D"}],
      "components": [{"type": "GameRoot", "fields": {"canvas2D": "GameRoot/Canvas2D"}}, {"type": "PersistAcrossScenes"}]})";
  Handle<SceneObject> root = ObjectTemplate::FromJson(root_tmpl, "GameRoot.prefab")->Instantiate();
  ASSERT_NE(GameRoot::Instance, nullptr);
  ASSERT_TRUE(GameRoot::Instance->canvas2D.Alive());
  EXPECT_EQ(GameRoot::Instance->canvas2D->Name(), "Canvas2D");
  EXPECT_EQ(GameRoot::Instance->GetObject("anything"), nullptr);  // no container, no UI framework
  // The scene change would discard the root without PersistAcrossScenes; with it, the same object
  // remains GameRoot::Instance.
  engine_.LoadSceneNow(*Scene::FromJson(R"({"name": "next", "objects": [{"name": "other"}]})", "next.json"));
  engine_.Step(0.1);
  ASSERT_TRUE(root.Alive());
  EXPECT_EQ(GameRoot::Instance->GetSceneObject(), root.Get());
  Object::DestroyImmediate(root.Get());
  EXPECT_EQ(GameRoot::Instance, nullptr);
}

}  // namespace
}  // namespace corvid
