/*
 * Boots the Lua host in a throwaway game folder and checks the start-up routine, the order of
 * script sources, the classes scripts see and the script console. LuaHostTest prepares folders,
 * process-wide settings and an engine; Boot then steps frames until the LuaManager::Init routine
 * ends, after which Global evaluates expressions in the running state. Tests stand in for the rest
 * of the game by setting hooks in Services(), which have to be cleared again because they outlive
 * the test. ScriptConsoleTest adds a console on pipes: its reader thread queues typed lines, and
 * the test thread runs them through GameThreadQueue::Update.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <thread>
#include <fstream>
#include <string>

#include "boot/custom_log.h"
#include "boot/event_manager.h"
#include "boot/event_system.h"
#include "boot/lua_const.h"
#include "boot/lua_host_module.h"
#include "boot/lua_manager.h"
#include "boot/lua_res_loader.h"
#include "boot/lua_util.h"
#include "boot/service_hooks.h"
#include "platform/app/application.h"
#include "platform/core/process_state.h"
#include "platform/io/builtin_resources.h"
#include "platform/core/engine_loop.h"
#include "platform/core/log.h"
#include "platform/lua/lua_class.h"
#include "platform/lua/lua_looper.h"
#include "platform/lua/lua_state.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "lua/lua_test_util.h"
#include "tools/tools_module.h"

namespace corvid {
namespace {

namespace fs = std::filesystem;

// Has no behaviour of its own; Init needs a component to run its routine on.
class Host : public Component {};

// Creates the parent folders first, because an ofstream does not. The stream is a temporary, so
// the file is closed before Write returns and can be read at once.
void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A game folder, a persistent folder and an engine with a host component.
class LuaHostTest : public ::testing::Test {
 protected:
  // Process state is reset before the paths and properties are set, or the reset could undo them.
  // The aarch64 property is what makes the boot test expect Lua64.
  void SetUp() override {
    // The process id keeps two builds' runs on one machine apart.
    root = fs::temp_directory_path() / ("corvid_lua_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was cut short may have left files under the same name.
    fs::remove_all(root);
    game = root / "game";
    persistent = root / "persistent";
    fs::create_directories(game / "Resources");
    fs::create_directories(persistent);
    ResetProcessState();
    Application::SetDataPath(game.string());
    Application::SetPersistentDataPath(persistent.string());
    Application::SetAndroidProperty("os.arch", "aarch64");
    BuiltinResources::SetFolder((game / "Resources").string());
    InstallLuaHostModule();
    InstallToolsModule();
    engine = std::make_unique<EngineLoop>();
    host = SceneObject::Create("GameRoot")->AddComponent<Host>();
  }
  // Lua is shut down while the engine still exists, and the folder goes last, when the parts that
  // read from it have stopped.
  void TearDown() override {
    LuaManager::Shutdown();
    Engine::EventSystem::Shutdown();
    engine.reset();
    // Some tests install hooks that capture their locals by reference; a call after such a test
    // would reach dead variables.
    Services().lua_hotfix_file = nullptr;
    Services().lua_bundle_read = nullptr;
    Services().lua_get_lua_files = nullptr;
    LuaFileUtil::SetInstance(nullptr);
    ResetProcessState();
    fs::remove_all(root);
  }
  // Runs LuaManager.Init to its end (or failure); returns the frames it took.
  RoutineHandle Boot(const std::string& bootLua = "Bootstrap.lua") {
    RoutineHandle h = host->StartRoutine(LuaManager::Init(*host, bootLua));
    // Frames cost nothing here: give the registration worker real time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // After 20 s of real time the loop gives up and returns a handle that is not done, so a stuck
    // worker cannot hang the run. Each step moves game time by 1/60 s, however long it really
    // took.
    while (!h.Done() && std::chrono::steady_clock::now() < deadline) {
      engine->Step(1.0 / 60);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return h;
  }
  // Call it after a successful Boot and before Shutdown, because it uses the current state
  // directly.
  std::string Global(const std::string& expr) { return testing_lua::Eval(LuaManager::GetState()->L(), expr); }

  fs::path root, game, persistent;
  std::unique_ptr<EngineLoop> engine;
  // Created in the scene by AddComponent and not deleted here.
  Host* host = nullptr;
};

// Follows one host from boot to quit. Bootstrap.lua lies in Engine/Lua and Common/Util in its Base
// folder, so the require needs both places to be searched.
TEST_F(LuaHostTest, BootScriptRunsInitGetsEventsAndQuits) {
  Write(game / "Engine/Lua/Bootstrap.lua", R"(
    local Util = require "Common.Util"
    events = {}
    function init() inited = Util.Twice(21) end
    function _OnEvent(name, ...)
      local parts = {}
      for i = 1, select("#", ...) do parts[i] = tostring(select(i, ...)) end
      events[#events + 1] = name .. ":" .. table.concat(parts, ",")
    end
    function OnApplicationQuit() print("quit seen") end
  )");
  Write(game / "Engine/Lua/Base/Common/Util.lua", "return {Twice = function(x) return 2 * x end}");
  LogCapture log;
  RoutineHandle h = Boot();
  ASSERT_TRUE(h.Done());
  ASSERT_FALSE(h.Failed()) << h.Error();
  EXPECT_EQ(Global("inited"), "42");
  EXPECT_TRUE(log.Contains("Lua Arch Dir = Lua64"));
  EXPECT_EQ(LuaManager::BunldleArch, "Lua64");
  EXPECT_TRUE(LuaManager::m_Loop.Alive());

  // Events sent from C++ arrive in the script's global _OnEvent with their arguments in order; the
  // handler joins them as text, which turns the bool into "true".
  Engine::EventSystem::Send("EID_NETWORK_EVENT", "game", "open");
  Engine::EventSystem::Send("EID_NETWORK_DEBUG_ENABLE", true);
  EXPECT_EQ(Global("table.concat(events, ' ')"), "EID_NETWORK_EVENT:game,open EID_NETWORK_DEBUG_ENABLE:true");

  // The libraries of the start-up set are there; socket only after OpenLuaSocket.
  EXPECT_EQ(Global("type(require 'cjson') .. type(lpeg) .. type(struct) .. type(pb) .. type(cmsgpack)"),
            "tabletabletabletabletable");
  // Looks in package.loaded rather than calling require, so the modules must already be loaded,
  // not merely be loadable.
  EXPECT_EQ(Global("package.loaded['cmsgpack.safe'] ~= nil and package.loaded['cjson.safe'] ~= nil"), "true");
  EXPECT_NE(Global("require('socket.core')").find("not found"), std::string::npos);
  LuaManager::OpenLuaSocket();
  EXPECT_TRUE(log.Contains("open lua socket"));
  EXPECT_EQ(Global("type(require('socket.core').tcp)"), "function");

  // Called here so that its effects can be checked. TearDown calls it again, so a second Shutdown
  // has to be harmless.
  LuaManager::Shutdown();
  EXPECT_TRUE(log.Contains("quit seen"));
  EXPECT_EQ(LuaManager::GetState(), nullptr);
  EXPECT_FALSE(LuaManager::m_Inited);
}

// The script itself runs without error; it is the lookup of init afterwards that has to end the
// routine and leave a log line.
TEST_F(LuaHostTest, BootScriptWithoutInitFailsTheRoutine) {
  Write(game / "Engine/Lua/Bootstrap.lua", "x = 1");
  LogCapture log;
  RoutineHandle h = Boot();
  EXPECT_TRUE(h.Failed());
  EXPECT_NE(h.Error().find("has no global function init"), std::string::npos);
  EXPECT_TRUE(log.Contains("Lua function init not exists"));
}

TEST_F(LuaHostTest, ScriptErrorsAreLoggedWithATraceback) {
  Write(game / "Engine/Lua/Bootstrap.lua", "function init() local t = nil; return t.x end");
  LogCapture log;
  RoutineHandle h = Boot();
  EXPECT_TRUE(h.Failed());
  const auto errors = log.Texts(LogLevel::Error);
  // back() on an empty vector is undefined, so the test has to end here if nothing was logged.
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.back().find("attempt to index local 't'"), std::string::npos);
  EXPECT_NE(errors.back().find("stack traceback"), std::string::npos);
}

// The dot in the module name becomes a folder separator. The message must name the downloaded
// copy, the resource, the engine folder and its Base folder.
TEST_F(LuaHostTest, AMissingModuleListsEveryPlaceSearched) {
  Write(game / "Engine/Lua/Bootstrap.lua", "function init() end");
  ASSERT_FALSE(Boot().Failed());
  // pcall returns false and then the message; select(2, ...) keeps the message.
  const std::string error = Global("select(2, pcall(require, 'Game.Missing'))");
  for (const std::string& place : {(persistent / "Lua_Android/Lua/Game/Missing.lua").string(),
                                   (game / "Resources/Lua/Game/Missing.txt").string(),
                                   (game / "Engine/Lua/Game/Missing.lua").string(),
                                   (game / "Engine/Lua/Base/Game/Missing.lua").string()})
    EXPECT_NE(error.find(place), std::string::npos) << place << "\n" << error;
  EXPECT_EQ(error.find("script bundle"), std::string::npos);  // desktop: no bundle
}

// Adds the sources from the lowest rank to the highest, so each new one must win over those
// already there: search path, resources, downloaded copy, hot-fix hook. On Android the bundle
// answers when none of these has the file.
TEST_F(LuaHostTest, SourcesAreReadInTheirOrder) {
  LuaResLoader loader;
  loader.AddSearchPath((game / "Engine/Lua").string());
  Write(game / "Engine/Lua/A.lua", "core");
  EXPECT_EQ(loader.ReadFile("A"), "core");
  Write(game / "Resources/Lua/A.txt.bytes", "resource");
  EXPECT_EQ(loader.ReadFile("A"), "resource");
  Write(persistent / "Lua_Android/Lua/A.lua", "downloaded");
  EXPECT_EQ(loader.ReadFile("A.lua"), "downloaded");  // no second ".lua"
  // The hook is asked for "A.lua" although ReadFile gets "A", so the ending is added before the
  // call. Returning nullopt means the next source is tried.
  Services().lua_hotfix_file = [](const std::string& name) -> std::optional<std::string> {
    if (name == "A.lua") return std::string("hotfix");
    return std::nullopt;
  };
  LogCapture log;
  EXPECT_EQ(loader.ReadFile("A"), "hotfix");
  EXPECT_TRUE(log.Contains("从免补丁读到Lua：A.lua"));

  // The script bundle is read on Android only.
  std::string asked;
  Services().lua_bundle_read = [&](const std::string& path) -> std::optional<std::string> {
    asked = path;
    return std::string("bundle");
  };
  LuaManager::BunldleArch = "Lua64";
  // The hook would answer for any path, so nullopt here shows that it was not used on this
  // platform.
  EXPECT_EQ(loader.ReadFile("Manager/LoginD"), std::nullopt);
  Application::SetPlatform(RuntimePlatform::Android);
  EXPECT_EQ(loader.ReadFile("Manager/LoginD"), "bundle");
  // Built from Base, the value of BunldleArch, the module name and the ending ".lua.bytes".
  EXPECT_EQ(asked, "Base/Lua64/Manager/LoginD.lua.bytes");
}

// The same script lies in both places and differs in the value it sets, so the global tells which
// copy ran.
TEST_F(LuaHostTest, AndroidReadsThePersistentCopyFirst) {
  Application::SetPlatform(RuntimePlatform::Android);
  Write(game / "Engine/Lua/Bootstrap.lua", "function init() where = 'engine' end");
  Write(persistent / "Lua_Android/Lua/Bootstrap.lua", "function init() where = 'persistent' end");
  ASSERT_FALSE(Boot().Failed());
  EXPECT_EQ(Global("where"), "persistent");
}

// An empty architecture property falls back to Lua32.
TEST_F(LuaHostTest, ArchitectureAndLuaDir) {
  for (const auto& [arch, dir] : std::vector<std::pair<std::string, std::string>>{
           {"aarch64", "Lua64"}, {"armv7l", "Lua32"}, {"x86_64", "Lua64"}, {"", "Lua32"}}) {
    Application::SetAndroidProperty("os.arch", arch);
    EXPECT_EQ(LuaManager::GetLuaArchFile(), dir) << arch;
  }
  // Gives the folders from the named one down to the file, without the file: "UI" in
  // Game/UI/Sub/Login.lua gives "UI/Sub". A name that matches only the file, or nothing at all,
  // gives nullopt.
  EXPECT_EQ(LuaUtil::GetLuaDir("Game/UI/Login.lua", "UI"), "UI");
  EXPECT_EQ(LuaUtil::GetLuaDir("Game/UI/Login.lua", "Login.lua"), std::nullopt);
  EXPECT_EQ(LuaUtil::GetLuaDir("Game/UI/Login.lua", "Nope"), std::nullopt);
  EXPECT_EQ(LuaUtil::GetLuaDir("Game/UI/Sub/Login.lua", "UI"), "UI/Sub");
  // The hook is asked with the architecture folder in front. GetLuaFiles must take that folder and
  // a ".lua" ending off the answers, so Lua64/Manager/BagD.lua becomes BagD.
  Services().lua_get_lua_files = [](const std::string& dir) {
    return dir == "Lua64/Manager" ? std::vector<std::string>{"Lua64/Manager/LoginD", "Lua64/Manager/BagD.lua"}
                                  : std::vector<std::string>{};
  };
  LuaManager::BunldleArch = "Lua64";
  EXPECT_EQ(LuaUtil::GetLuaFiles("Manager"), (std::vector<std::string>{"LoginD", "BagD"}));
}

// A registration that the test holds back, so that the start-up's frames can be watched.
std::atomic<bool> g_release_registration{false};
// Runs on the registration worker and binds nothing; it just keeps the worker busy. The flag is
// atomic because the test thread sets it while this loop reads it.
void HeldRegistrar(LuaBinder&) {
  while (!g_release_registration.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Needs Init started by hand instead of through Boot, because the frames have to be counted one by
// one while the worker is held.
TEST_F(LuaHostTest, LoadingTextsAndTheCreepingBarWhileClassesRegister) {
  Write(game / "Engine/Lua/Bootstrap.lua", "function init() inited = true end");
  std::vector<std::pair<std::string, float>> shown;
  // The angle brackets mark a text that went through translation; one shown without it would not
  // match.
  Services().i18n_pretext_translate = [](const std::string& text) { return "<" + text + ">"; };
  Services().loading_set_in_co = [&](const std::string& text, float value) { shown.emplace_back(text, value); };
  // The flag is global, so a repeated run in the same process would find it still true.
  g_release_registration = false;
  ASSERT_TRUE(AddLuaRegistrar("held", &HeldRegistrar));

  RoutineHandle h = host->StartRoutine(LuaManager::Init(*host, "Bootstrap.lua"));
  ASSERT_EQ(shown.size(), 1u);  // step 1 runs at once, then waits its frame
  EXPECT_EQ(shown[0], (std::pair<std::string, float>{"<开始加载>", 0.1f}));
  engine->Step(0.25);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1], (std::pair<std::string, float>{"<正在初始化环境>", 0.2f}));
  // Each frame moves the bar by 0.25 * 0.3 = 0.075: from 0.2 to 0.275, 0.35 and so on, reaching
  // 0.8 after about eight frames. Ten frames therefore also cover the hold at the cap.
  for (int i = 0; i < 10; ++i) engine->Step(0.25);
  // The worker has the state: the console's chunks are refused, not run beside it.
  EXPECT_FALSE(LuaManager::DoString("x = 1", "test"));
  g_release_registration = true;
  for (int i = 0; i < 5 && !h.Done(); ++i) engine->Step(0.25);
  RemoveLuaRegistrar("held");
  // The loading hook captures the local shown, and TearDown does not name these two hooks, so they
  // are cleared before the assertions below can end the test.
  Services().i18n_pretext_translate = nullptr;
  Services().loading_set_in_co = nullptr;
  ASSERT_TRUE(h.Done());
  ASSERT_FALSE(h.Failed()) << h.Error();
  EXPECT_EQ(Global("inited"), "true");

  // Step 3's frame and every frame after it until the flag is set: 0.2 creeping by
  // frame time x 0.3, held at 0.8.
  ASSERT_GE(shown.size(), 12u);
  // Two entries come before the creeping and the ten held frames add one each, hence at least 12.
  // The expected value is worked out step by step in float, as the bar moves, and compared with a
  // small tolerance.
  float expected = 0.2f;
  for (size_t i = 2; i < shown.size(); ++i) {
    expected = std::min(expected + 0.25f * 0.3f, 0.8f);
    EXPECT_EQ(shown[i].first, "<正在初始化环境>");
    EXPECT_NEAR(shown[i].second, expected, 1e-4) << i;
  }
  EXPECT_FLOAT_EQ(shown.back().second, 0.8f);
}

// Compares the complete list of log lines for each read, so a surplus line fails as well as a
// lacking one. With Hotfix enabled in log_config.json, reads of Manager/LoginD are traced.
TEST_F(LuaHostTest, TheTracedModuleLogsEachSourceOnAndroid) {
  Write(game / "Resources/log_config.json", R"({"content": ["Hotfix"]})");
  CustomLog::Init();
  Application::SetPlatform(RuntimePlatform::Android);
  LuaManager::BunldleArch = "Lua64";
  LuaResLoader loader;
  std::map<std::string, std::string> hotfix;
  // Looks in a local map by reference, so a hot fix can be added later in the test without setting
  // the hook again.
  Services().lua_hotfix_file = [&](const std::string& name) -> std::optional<std::string> {
    auto it = hotfix.find(name);
    if (it == hotfix.end()) return std::nullopt;
    return it->second;
  };
  Services().lua_bundle_read = [](const std::string& path) -> std::optional<std::string> {
    if (path == "Base/Lua64/Manager/LoginD.lua.bytes") return std::string("bundle");
    return std::nullopt;
  };
  {
    LogCapture log;
    EXPECT_EQ(loader.ReadFile("Manager/LoginD"), "bundle");
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"Hotfix Try ReadHotfixFile fileName = Manager/LoginD",
                                                     "Hotfix ReadHotfixFile == null fileName = Manager/LoginD",
                                                     "Hotfix Read From Asset fileName = Manager/LoginD"}));
  }
  {
    // The hot-fix map wins over the downloaded copy.
    hotfix["Manager/LoginD.lua"] = "hotfix";
    Write(persistent / "Lua_Android/Lua/Manager/LoginD.lua", "downloaded");
    LogCapture log;
    EXPECT_EQ(loader.ReadFile("Manager/LoginD"), "hotfix");
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"Hotfix Try ReadHotfixFile fileName = Manager/LoginD",
                                                     "从免补丁读到Lua：Manager/LoginD.lua",
                                                     "Hotfix Read From ReadHotfixFile fileName = Manager/LoginD.lua"}));
  }
  {
    LogCapture log;  // any other module reads quietly
    EXPECT_EQ(loader.ReadFile("Manager/BagD"), std::nullopt);
    EXPECT_TRUE(log.Texts().empty());
  }
  // Empties the list again, so the tracing set up from the file does not carry over into other
  // tests.
  CustomLog::InitFromText(R"({"content": []})");
}

// Checks values as scripts see them, after a real boot. Cases wrapped in a function need
// statements, while Global takes an expression. The magnitude of Vector3(1, 2, 2) is the root of 1
// + 4 + 4, which is 3.
TEST_F(LuaHostTest, ScriptsSeeBootClassesByTheirConventions) {
  Write(game / "Engine/Lua/Bootstrap.lua", "function init() end");
  ASSERT_FALSE(Boot().Failed());
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ClientUtil.CompareVersion('1.0.1', '1.0.2')", "-1"},
      {"TagLog.Hotfix", "1"},
      {"Startup.DebugMode.DEBUG", "1"},
      {"Startup.isDebug", "false"},
      {"Startup.Instance == nil", "true"},
      {"GameSettings.Instance.runtime_mode == RuntimeType.EditorRuntime", "true"},
      {"PathUtil.Combine('a', 'b')", "a/b"},
      {"PathUtil.GetFileName('Lua/Game/Login.lua.bytes', true)", "Login.lua"},
      {"Md5.Encode('abc')", "900150983cd24fb0d6963f7d28e17f72"},
      {"LuaUtil.GetPlatformName()", "Android"},
      {"LuaUtil.Find(SceneObject.Find('GameRoot').transform, 'GameRoot', false).name", "GameRoot"},
      {"type(Engine.EventSystem.Send)", "function"},
      {"Application.platform", "linux"},
      {"#Application.persistentDataPath > 0", "true"},
      {"Application.realtimeSinceStartup > 0 and Time.realtimeSinceStartup ~= nil", "true"},
      {"(function() Time.frameCount = Time.frameCount; return 'writable' end)()", "writable"},
      {"type(UISnapshot.WriteFile)", "function"},
      // One userdata per engine object: tables keyed by objects find them again.
      {"(function() local o = SceneObject.Find('GameRoot'); local t = {[o] = 'found'};"
       " return tostring(rawequal(o, SceneObject.Find('GameRoot'))) .. t[o.transform.gameObject] end)()", "truefound"},
      {"CustomLog.LogTagsDic[TagLog.SDKDebug]", "SDKDebug"},
      {"(function() CustomLog.lstEnableTag = {'ModuleD'}; return CustomLog.IsEnabled(TagLog.ModuleD) end)()", "true"},
      {"LuaUtil.GetLuaDir('Game/UI/Login.lua', 'Login.lua') == nil", "true"},
      {"(function() local t = SceneObject.Find('GameRoot').transform; t.position = Vector3(1, 2, 2);"
       " return t.position.magnitude .. ',' .. t.position.y end)()", "3,2"},
      {"type(DebugPostProcessing.EnableBloom) .. tostring(DebugPostProcessing.Instance)", "functionnil"},
      {"select(2, pcall(ClientUtil.CompareVersion, '1.0', nil))",
       "bad argument #2 'v2' to 'ClientUtil.CompareVersion' (string expected, got nil)"},
  };
  for (const auto& [expr, want] : cases) EXPECT_EQ(Global(expr), want) << expr;

  // A destroyed engine object is nil to IsNil and raises a clear error on use.
  ASSERT_TRUE(LuaManager::DoString("held = SceneObject.Create('temp')", "test"));
  // Destroyed from C++ while the script's global held still refers to it, which leaves a userdata
  // without a live object.
  Object::DestroyImmediate(SceneObject::Find("temp"));
  EXPECT_EQ(Global("IsNil(held)"), "true");
  EXPECT_NE(Global("select(2, pcall(function() return held.name end))").find("destroyed SceneObject"),
            std::string::npos);
  EXPECT_EQ(Global("SceneObject.Find('temp') == nil"), "true");
  // A new object never takes over the userdata of a destroyed one.
  ASSERT_TRUE(LuaManager::DoString("fresh = SceneObject.Create('temp2')", "test"));
  // If fresh had been given the old userdata, both IsNil calls would answer alike.
  EXPECT_EQ(Global("tostring(IsNil(held)) .. tostring(IsNil(fresh)) .. fresh.name"), "truefalsetemp2");
}

// The owner given at registration comes back as the handler's first argument, followed by the
// event name and its arguments. The handler is kept in a global because unregistering needs the
// same function and owner again.
TEST_F(LuaHostTest, EventManagerListenersFromScripts) {
  Write(game / "Engine/Lua/Bootstrap.lua", R"(
    function init()
      owner = {name = "owner"}
      got = {}
      handler = function(self, evt, a, b) got[#got + 1] = self.name .. evt .. a .. b end
      Client.EventManager.RegisterLuaEvent("EVT_TRIGGER_LINK", handler, owner)
    end)");
  ASSERT_FALSE(Boot().Failed());
  Client::EventManager::FireScriptEvent("EVT_TRIGGER_LINK", "7", "text");
  EXPECT_EQ(Global("got[1]"), "ownerEVT_TRIGGER_LINK7text");
  EXPECT_EQ(Global("Client.EventManager.IsListeningEvent(owner, 'EVT_TRIGGER_LINK')"), "true");
  EXPECT_EQ(Global("Client.EventManager.UnregisterLuaEvent('EVT_TRIGGER_LINK', handler, owner)"), "true");
  EXPECT_EQ(Global("Client.EventManager.IsListeningEvent(owner, 'EVT_TRIGGER_LINK')"), "false");
  // The listeners are kept outside the fixture, so they are removed before the Lua state they
  // point into is shut down.
  Client::EventManager::Clear();
}

}  // namespace
}  // namespace corvid

#include <fcntl.h>
#include <unistd.h>

#include "boot/game_thread_queue.h"
#include "tools/script_console.h"

namespace corvid {
namespace {

// The console on two pipes: lines go in at one end, the console's output
// comes out of the other.
class ScriptConsoleTest : public LuaHostTest {
 protected:
  // The host is booted first, because typed lines run in its Lua state. The test writes to in[1]
  // as the keyboard and reads out[0] as the screen; that end does not block, so reading an empty
  // pipe returns at once.
  void SetUp() override {
    LuaHostTest::SetUp();
    Write(game / "Engine/Lua/Bootstrap.lua", "function init() end");
    ASSERT_FALSE(Boot().Failed());
    GameThreadQueue::Init();
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    ::fcntl(out[0], F_SETFL, O_NONBLOCK);
  }
  // Stops the console before its descriptors are closed, and shuts the queue down before the host,
  // whose state the queued lines use.
  void TearDown() override {
    ScriptConsole::Shutdown();
    GameThreadQueue::Shutdown();
    // An end that a test has already closed is -1 here, for which close merely reports an error.
    for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
    LuaHostTest::TearDown();
  }
  // The console gets the opposite ends of the pipes. A failed ASSERT leaves this helper only; the
  // calling test goes on.
  void Start(const std::string& code_page = "") {
    ScriptConsole::Options o;
    o.input_fd = in[0];
    o.output_fd = out[1];
    o.code_page = code_page;
    ASSERT_TRUE(ScriptConsole::Init(o));
  }
  // Types `lines` and runs what the reader queued on this (the main) thread.
  void Type(const std::string& lines, size_t count) {
    // count is the number of queue entries the lines will produce. Too low, and Update may run
    // before the rest have arrived; too high, and the wait lasts its full 10 s.
    ASSERT_EQ(::write(in[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (GameThreadQueue::PendingCount() < count && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    GameThreadQueue::Update();
  }
  // Takes what is in the pipe now and uses it up: a second call returns only what was written
  // since.
  std::string Output() {
    std::string s;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
    return s;
  }
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
};

// Both prefixes, the backquote and the apostrophe, print a value: 1+2 gives 3, and x is 21, so x *
// 2 gives 42. The plain assignments print nothing.
TEST_F(ScriptConsoleTest, LinesRunAsLuaAndBackquotePrintsTheValue) {
  LogCapture log;
  Start();
  Type("`1+2\nx = 20 + 1\n'x * 2\n   \n.\ny = (y or 0) + 1\n", 6);
  // The printed values are whole log lines, in order; the blank line ran as
  // an empty chunk (it neither failed nor stopped the lines after it).
  EXPECT_EQ(log.Texts(LogLevel::Info), (std::vector<std::string>{"3", "42"}));
  EXPECT_TRUE(log.Texts(LogLevel::Error).empty());
  // y started as nil, so a value of 1 shows that its line ran exactly once.
  Type("`y\n", 1);
  EXPECT_EQ(log.Texts(LogLevel::Info).back(), "1");
  const std::string output = Output();
  EXPECT_EQ(output.substr(0, 1), ">");
  EXPECT_NE(output.find("\r\n42\r\n"), std::string::npos);  // the log is echoed to the console
}

TEST_F(ScriptConsoleTest, AnExceptionOnTheReaderIsLoggedAndEndsOnlyTheReader) {
  Start();
  LogCapture log;
  // Anything the reader calls may throw; here a log subscriber does, for
  // the line that says a typed line waits for the game.
  const int thrower = Log::Subscribe([](LogLevel, std::string_view text) {
    if (text.find("the line waits") != std::string_view::npos) throw std::runtime_error("boom");
  });
  // With the queue down the typed line cannot be handed over, which makes the reader log the line
  // that the subscriber throws on.
  GameThreadQueue::Shutdown();
  // Written straight to the pipe, because Type would wait on the queue that has just been shut
  // down.
  ASSERT_EQ(::write(in[1], "x = 1\n", 6), 6);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!log.Contains("Console daemon stopped: boom") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  // Subscribers outlive the test, and this one would go on throwing.
  Log::Unsubscribe(thrower);
  EXPECT_TRUE(log.Contains("Console daemon stopped: boom"));
  // Puts the queue back as SetUp left it, since TearDown shuts it down.
  GameThreadQueue::Init();
}

// Sends wrong commands among good ones and expects each error to be followed by the help text.
// "--packet" lacks its argument and "verbose" is no log level; "--packet show" must call the hook
// with true.
TEST_F(ScriptConsoleTest, CommandsAndTheirErrors) {
  bool packets = false;
  Services().network_enable_debug_info = [&](bool on) { packets = on; };
  Start();
  Type("--packet\n--loglevel verbose\n--clear\n--packet show\n--help\n", 5);
  // The hook captures the local packets, so it is removed as soon as the lines have run.
  Services().network_enable_debug_info = nullptr;
  const std::string output = Output();
  const std::string help = ScriptConsole::HelpText();
  EXPECT_NE(output.find("Invalid packet command.\r\n" + help), std::string::npos);
  EXPECT_NE(output.find("Invalid log level\r\n" + help), std::string::npos);
  EXPECT_NE(output.find("Unkown command.\r\n" + help), std::string::npos);
  EXPECT_TRUE(packets);
  // The first 58 characters are the usage line up to and including its carriage return.
  EXPECT_EQ(help.substr(0, 58), "usage: [--help] [--clear] [--packet arg] [--loglevel arg]\r");
}

// Four typed bytes are two GBK characters. The log must hold them as UTF-8, while the console
// output must carry the original four bytes again.
TEST_F(ScriptConsoleTest, GbkCodePageConvertsBothWays) {
  LogCapture log;
  Start("GBK");
  Type("`'\xc4\xe3\xba\xc3'\n", 1);  // 你好 in GBK
  EXPECT_TRUE(log.Contains("你好"));
  EXPECT_NE(Output().find("\xc4\xe3\xba\xc3\r\n"), std::string::npos);
}

// Closing the write end of the pipe is how the reader meets an end of input. The two rounds differ
// in exit_quits, which decides both the message and whether a quit is requested.
TEST_F(ScriptConsoleTest, TheEndOfInputEndsTheConsoleAndMayQuitTheGame) {
  for (const bool quits : {false, true}) {
    // Ends the console that may still read the old pipe before that pipe is replaced. In the
    // second round in[1] is already -1.
    ScriptConsole::Shutdown();
    ::close(in[0]);
    ::close(in[1]);
    ASSERT_EQ(::pipe(in), 0);
    Application::Reset();  // quit not asked for yet
    ScriptConsole::Options o;
    o.input_fd = in[0];
    o.output_fd = out[1];
    o.exit_quits = quits;
    ASSERT_TRUE(ScriptConsole::Init(o));
    ::close(in[1]);  // Ctrl-D
    // Marks the end as closed; its number may be given out again, and a second close would then
    // hit another file.
    in[1] = -1;
    const std::string line = quits ? "console: end of input; the game quits" : "console: end of input; the game goes on";
    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The text is gathered over several reads, since the message may arrive in parts.
    while (output.find(line) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      output += Output();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_NE(output.find(line), std::string::npos) << output;
    // Runs what the reader may have queued before the quit flag is checked.
    GameThreadQueue::Update();
    EXPECT_EQ(Application::QuitRequested(), quits);
  }
}

}  // namespace
}  // namespace corvid
