// The resource manager end to end on a device layout: `corvid bundle` builds
// the script bundle as LuaJIT bytecode, the package carries it stored, and the
// Lua host finds a script that lives only there.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "boot/lua_host_module.h"
#include "boot/lua_manager.h"
#include "boot/lua_util.h"
#include "boot/service_hooks.h"
#include "platform/lua/lua_file_util.h"
#include "platform/io/builtin_resources.h"
#include "platform/lua/lua_state.h"
#include "platform/core/scene_object.h"
#include "resources/resources_module.h"
#include "resources_fixture.h"
#include "support/corvid_command.h"

namespace corvid::test_support {
namespace {

// Adds nothing to Component; it only gives the boot routine an object to run on.
class Host : public Component {};

class ScriptBundleTest : public ResourcesTest {
 protected:
  // Lua is shut down first, while the resource manager still exists, and the hooks are cleared
  // before the base class resets that manager. Services() is reached through a free function, so a
  // hook left set would still be there for the next test.
  void TearDown() override {
    LuaManager::Shutdown();
    Services().lua_bundle_read = nullptr;
    Services().lua_get_lua_files = nullptr;
    LuaFileUtil::SetInstance(nullptr);
    ResourcesTest::TearDown();
  }
  // Writes builder input. It stays out of the streaming folder, so sources get into the package
  // only by way of the bundles built from them.
  void WriteContent(const std::string& relative, const std::string& text) {
    fs::create_directories((root_ / "content" / relative).parent_path());
    std::ofstream(root_ / "content" / relative, std::ios::binary) << text;
  }
};

TEST_F(ScriptBundleTest, RequireFindsABytecodeScriptInTheBundleAndGetLuaFilesListsIt) {
  ASSERT_TRUE(CorvidBuilt()) << "corvid is not built";
  // Loading this script only defines init; the global greeting appears once init has been called.
  // The check on greeting further down therefore covers the require, the boot script and the call.
  WriteContent("Assets/Media/Base/Lua64/Bootstrap.lua",
               "local hello = require 'Game.Hello'\n"
               "function init() greeting = hello.Greet() end\n");
  WriteContent("Assets/Media/Base/Lua64/Game/Hello.lua", "return {Greet = function() return 'hi from the bundle' end}\n");
  WriteContent("Assets/Media/Base/Lua64/Game/Other.lua", "return 1\n");
  WriteContent("Assets/Media/UI/Main.txt", "ui");
  // The ** pattern has to reach into Game/ as well as take Bootstrap.lua. The temporary stream
  // closes at the end of the statement, so the map is complete on disk before the builder reads
  // it.
  std::ofstream(root_ / "map.json") << R"({"bundles": [
      {"name": "base_lua64", "assets": ["Assets/Media/Base/Lua64/**"]},
      {"name": "ui_main", "assets": ["Assets/Media/UI/*"], "deps": ["base_lua64"]}]})";
  CommandResult built = RunCorvid("bundle --lua-bytecode --content " + (root_ / "content").string() + " --map " +
                                  (root_ / "map.json").string() + " --out " + (root_ / "streaming").string());
  ASSERT_EQ(built.status, 0) << built.err;
  // Script and ordinary bundles land under different folders, Lua64/ and Bundle/, both of which
  // InstallPackage packs as stored entries.
  ASSERT_TRUE(fs::exists(root_ / "streaming/Lua64/base_lua64"));
  ASSERT_TRUE(fs::exists(root_ / "streaming/Bundle/Base/ui_main"));
  InstallPackage();

  // The test writes nothing under game, so no loose copy of a script there can satisfy the
  // require.
  Application::SetDataPath((root_ / "game").string());
  BuiltinResources::SetFolder((root_ / "game/Resources").string());
  InstallLuaHostModule();
  InstallResourcesModule();
  ResourceManager::Init();

  Host* host = SceneObject::Create("GameRoot")->AddComponent<Host>();
  RoutineHandle boot = host->StartRoutine(LuaManager::Init(*host, "Bootstrap.lua"));
  // The time limit turns a boot routine that never ends into a failed assertion instead of a hung
  // test run.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!boot.Done() && std::chrono::steady_clock::now() < deadline) {
    Frame();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_TRUE(boot.Done());
  // A routine that failed is also done, so failure is checked separately and its error text
  // printed.
  ASSERT_FALSE(boot.Failed()) << boot.Error();
  ASSERT_TRUE(LuaManager::DoString("assert(greeting == 'hi from the bundle')", "check"));

  auto files = LuaUtil::GetLuaFiles("Game");
  // Sorting makes the comparison independent of listing order. The names come without folder or
  // extension, and Bootstrap is absent because it lies outside Game.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"Hello", "Other"}));
  // The loader gives its script requests back: the next step unloads them.
  ResourceManager::Update();
  EXPECT_FALSE(ResourceManager::FindAssetRequest("Assets/Media/Base/Lua64/Game/Hello.lua.bytes"));
}

TEST_F(ScriptBundleTest, BuilderNamesTheFaults) {
  ASSERT_TRUE(CorvidBuilt()) << "corvid is not built";
  WriteContent("Assets/Media/a.txt", "a");
  WriteContent("Assets/Media/b.txt", "b");
  struct Case {
    const char* map;
    const char* message;
  };
  for (const Case& c : {Case{R"({"bundles": [{"name": "x", "assets": ["Assets/Media/a.txt"]}]})", "in no bundle"},
                        Case{R"({"bundles": [{"name": "x", "assets": ["**"]}, {"name": "y", "assets": ["**/b.txt"]}]})",
                             "in two bundles"},
                        Case{R"({"bundles": [{"name": "x", "assets": ["**"], "deps": ["nope"]}]})", "does not list"},
                        Case{R"({"bundles": [{"name": "x", "assets": ["**/a.txt"], "deps": ["y"]},
                                             {"name": "y", "assets": ["**/b.txt"], "deps": ["x"]}]})",
                             "dependency cycle: x -> y -> x"},
                        Case{R"({"bundles": [{"name": "../x", "assets": ["**"]}]})", "would lead outside the output folder"}}) {
    std::ofstream(root_ / "map.json", std::ios::trunc) << c.map;
    CommandResult r = RunCorvid("bundle --content " + (root_ / "content").string() + " --map " +
                                (root_ / "map.json").string() + " --out " + (root_ / "out").string());
    // EXPECT rather than ASSERT lets the remaining maps run after one has failed; the map is
    // printed to tell which it was.
    EXPECT_NE(r.status, 0) << c.map;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace corvid::test_support
