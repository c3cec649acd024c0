// The scripts' view of the resource manager: loads, references, requests and
// the text asset's `text` and `bytes`, through the registered classes.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "boot/lua_host_module.h"
#include "boot/lua_manager.h"
#include "platform/lua/lua_class.h"
#include "platform/lua/lua_registrar.h"
#include "platform/lua/lua_state.h"
#include "resources/resources_module.h"
#include "resources_fixture.h"

namespace corvid::test_support {
namespace {

// Gives each test its own Lua state and a four-bundle package. Globals that one Run chunk sets
// stay visible to the next chunk and keep the requests they name reachable in between.
class ResourcesLuaTest : public ResourcesTest {
 protected:
  void SetUp() override {
    ResourcesTest::SetUp();
    // Numbers index the bundles array, in "deps" as in "assets": Main.txt has 0, so it lives in
    // ui_main, whose deps [1] means shared_atlas. "gone" is listed but gets no bundle file below,
    // which makes loading Gone.txt fail.
    Streaming("assets_manifest.json", R"({
      "bundles": [{"name": "ui_main", "deps": [1]}, {"name": "shared_atlas", "deps": []},
                  {"name": "fight_hero", "deps": []}, {"name": "gone", "deps": []}],
      "assets": {"Assets/Media/UI/Main.txt": 0, "Assets/Media/UI/Atlas.txt": 1,
                 "Assets/Media/Hero/Hero.prefab": 2, "Assets/Media/Gone.txt": 3}})");
    // The length 9 keeps the embedded zero (4 + 1 + 4 bytes); built from the bare literal, the
    // string would stop after "main".
    StreamingBundle("Bundle/Base/ui_main", {{"Assets/Media/UI/Main.txt", std::string("main\0text", 9)}});
    StreamingBundle("Bundle/Base/shared_atlas", {{"Assets/Media/UI/Atlas.txt", "atlas"}});
    StreamingBundle("Bundle/Fight/fight_hero", {{"Assets/Media/Hero/Hero.prefab", R"({"name": "Hero"})"}});
    InstallPackage();
    ResourceManager::Init();
    InstallLuaHostModule();
    InstallResourcesModule();
    // The registrars put the classes into state_ as the globals the chunks use, so this has to
    // come before the first Run.
    LuaBinder binder(state_.L());
    RunLuaRegistrars(binder);
  }
  // Reports Lua's own error text as a non-fatal failure and returns the result, so that callers
  // can stop with ASSERT_TRUE before relying on what the chunk should have set.
  bool Run(const char* chunk) {
    bool ok = state_.DoString(chunk, "resources_lua_test");
    EXPECT_TRUE(ok) << state_.LastError();
    return ok;
  }

  LuaState state_;
};

// Two chunks with C++ between them: the first leaves an asynchronous load running, the loop drives
// it through Update, and the second checks what the callback stored.
TEST_F(ResourcesLuaTest, ScriptsLoadReleaseAndReadAssets) {
  // The count of `req` goes 1 by the load, 2 by Retain, 1 by Release and 0 by UnloadAsset, which
  // lets Update drop Main.txt later.
  ASSERT_TRUE(Run(R"(
    for _, name in ipairs({'ResourceManager', 'Request', 'AssetRequest', 'AssetRequestSync',
                           'AssetRequestAsync', 'Reference'}) do
      assert(_G[name] ~= nil, name .. ' is registered')
    end
    assert(ResourceManager.MEDIA_PATH == 'Assets/Media/')
    assert(ResourceManager.ResolvePath('a') == 'Assets/Media/a')
    assert(ResourceManager.GetBundlePath('fight_x') == 'Bundle/Fight/fight_x')
    assert(ResourceManager.AssetExist('UI/Main.txt') and not ResourceManager.AssetExist('UI/None.txt'))
    local deps = ResourceManager.GetBundleDependencies('ui_main')
    assert(#deps == 1 and deps[1] == 'shared_atlas')
    assert(#ResourceManager.GetBundleDependencies('shared_atlas') == 0)
    assert(ResourceManager.LoadAsset('UI/None.txt') == nil)
    -- A bundle in neither place: a Lua error, not a crash.
    local ok, err = pcall(ResourceManager.LoadAsset, 'Gone.txt')
    assert(not ok and tostring(err):find('Bundle/Base/gone', 1, true), tostring(err))

    local req = ResourceManager.LoadAsset('UI/Main.txt', 'TextAsset')
    assert(req.IsDone and req.Progress == 1 and req.Error == nil)
    assert(req.Name == 'Assets/Media/UI/Main.txt' and req.RefCount == 1)
    assert(req.asset.text == 'main\0text', 'text')
    assert(req.asset.bytes == 'main\0text' and #req.asset.bytes == 9, 'bytes are a Lua string')
    assert(req.Completed == nil)
    local completed = function() end
    req.Completed = completed
    assert(req.Completed == completed, 'Completed reads back')
    req.Completed = nil
    assert(req.Completed == nil)
    local bundle = ResourceManager.LoadBundle('ui_main')
    assert(bundle.Bundle.name == 'ui_main', bundle.Bundle.name)  -- read from inside the package
    ResourceManager.UnloadBundle(bundle)
    req:Retain()
    assert(req.RefCount == 2)
    req:Release()
    ResourceManager.UnloadAsset(req)
    assert(req.RefCount == 0 and req:IsUnused())

    ResourceManager.DebugLog = true
    assert(ResourceManager.DebugLog == true)
    ResourceManager.DebugLog = false
    ResourceManager.LoadSprite('UI/Main.txt', function() error('LoadSprite never calls back') end)

    atlas = nil
    pending = ResourceManager.LoadAssetAsync('UI/Atlas.txt', function(o) atlas = o.text end)
    assert(not pending.IsDone and pending.Progress < 1)
    hero = ResourceManager.LoadObject('Hero/Hero.prefab')
    assert(hero.name == 'Hero')
  )"));
  // Lookups take the full path, while the script loaded the same asset relative to Assets/Media/.
  auto* pending = ResourceManager::FindAssetRequest("Assets/Media/UI/Atlas.txt");
  ASSERT_TRUE(pending);
  // Bounded at 2000 turns of at least 1 ms, so a stuck load ends the wait after some seconds and
  // shows up as a failed assert in the next chunk.
  for (int i = 0; i < 2000 && !(*pending)->IsDone(); ++i) {
    ResourceManager::Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(ResourceManager::FindAssetRequest("Assets/Media/UI/Main.txt"));  // released by the script
  // Finishing the load does not use up its reference: the count is still 1 until the script
  // unloads by full path.
  ASSERT_TRUE(Run(R"(
    assert(atlas == 'atlas', tostring(atlas))
    assert(pending.IsDone and pending.RefCount == 1)
    ResourceManager.UnloadAsset('UI/Atlas.txt')  -- relative: finds nothing
    assert(pending.RefCount == 1)
    ResourceManager.UnloadAsset('Assets/Media/UI/Atlas.txt')
    assert(pending.RefCount == 0)
  )"));
  // A count of 0 does not remove the request by itself; the next Update does.
  ResourceManager::Update();
  EXPECT_FALSE(ResourceManager::FindAssetRequest("Assets/Media/UI/Atlas.txt"));
  EXPECT_TRUE(ResourceManager::FindAssetRequest("Assets/Media/Hero/Hero.prefab"));  // its instance lives
}

}  // namespace
}  // namespace corvid::test_support
