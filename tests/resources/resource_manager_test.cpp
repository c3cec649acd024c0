/*
 * Exercises the static ResourceManager against small packages: which copy of a bundle is read, how
 * references keep assets and bundles loaded, when asynchronous callbacks run, and what failures
 * report. Content is written first, then installed as the package, then Init reads it. Counts
 * change at once on load, Release or unload, but requests leave the maps in Update, which the
 * tests call as the frame step. Loads take paths relative to Assets/Media/, lookups and
 * UnloadAsset by string take full ones. The manager's state is process-wide, so the test without a
 * fixture resets it itself.
 */
#include "platform/core/process_state.h"
#include "resources/resource_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/io/text_asset.h"
#include "resources_fixture.h"

namespace corvid::test_support {
namespace {

// Two modules: the UI bundle depends on the shared atlas bundle.
constexpr const char* kManifest = R"({
  "bundles": [
    {"name": "ui_main", "deps": [1]},
    {"name": "shared_atlas", "deps": []},
    {"name": "fight_hero", "deps": [1]}
  ],
  "assets": {
    "Assets/Media/UI/Main.txt": 0,
    "Assets/Media/UI/Atlas.txt": 1,
    "Assets/Media/Hero/Hero.prefab": 2
  }
})";

// Leaves SetUp alone and offers the content as a call, so a test can first add a persistent
// bundle, or write a different manifest instead.
class ResourceManagerTest : public ResourcesTest {
 protected:
  // Ends with Init, so whatever a test wants in place at start has to be written before this call.
  void SetUpContent() {
    Streaming("assets_manifest.json", kManifest);
    // The text names its source, so a test can tell this copy from a persistent one of the same
    // bundle.
    StreamingBundle("Bundle/Base/ui_main", {{"Assets/Media/UI/Main.txt", "main from package"}});
    StreamingBundle("Bundle/Base/shared_atlas", {{"Assets/Media/UI/Atlas.txt", "atlas"}});
    // The folder follows the bundle's name: the "fight" prefix leads to Bundle/Fight, the other
    // two go to Bundle/Base.
    StreamingBundle("Bundle/Fight/fight_hero",
                    {{"Assets/Media/Hero/Hero.prefab", R"({"name": "Hero", "children": [{"name": "Arm"}]})"}});
    InstallPackage();
    ResourceManager::Init();
  }
  static std::string TextOf(const std::shared_ptr<AssetRequest>& req) {
    auto* text = dynamic_cast<TextAsset*>(req ? req->asset() : nullptr);
    return text ? std::string(text->Text()) : "<none>";
  }
};

TEST_F(ResourceManagerTest, PersistentBundleWinsAndReferencesDecideUnloading) {
  PersistentBundle("Bundle/Base/ui_main", {{"Assets/Media/UI/Main.txt", "main from persistent"}});
  SetUpContent();

  // Both loads give one shared request, and each adds a reference, so it takes two unloads to
  // bring the count back to 0.
  auto first = ResourceManager::LoadAsset("UI/Main.txt");
  auto second = ResourceManager::LoadAsset("UI/Main.txt");
  ASSERT_TRUE(first);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->RefCount(), 2);
  EXPECT_EQ(TextOf(first), "main from persistent");
  // The returned pointer dies with this statement, yet the load reference stays: the manager's
  // count is separate from shared_ptr ownership, and the unload by path below gives it back.
  EXPECT_EQ(TextOf(ResourceManager::LoadAsset("UI/Atlas.txt")), "atlas");  // from the package at its offset
  ResourceManager::UnloadAsset("Assets/Media/UI/Atlas.txt");
  ASSERT_TRUE(ResourceManager::FindBundleRequest("shared_atlas"));
  // No Update has run since the unload, so the atlas asset request is still registered at count 0
  // and still holds its bundle. The other reference is ui_main's, through its deps.
  EXPECT_EQ((*ResourceManager::FindBundleRequest("shared_atlas"))->RefCount(), 2);  // dependency + own asset

  ResourceManager::UnloadAsset(first);
  ResourceManager::Update();
  EXPECT_TRUE(ResourceManager::FindAssetRequest("Assets/Media/UI/Main.txt"));  // one reference left
  // The handle observes the asset without keeping it loaded, which allows the Alive check after
  // unloading.
  Handle<Object> text(first->asset());
  ResourceManager::UnloadAsset("UI/Main.txt");  // relative paths find nothing
  ResourceManager::UnloadAsset("Assets/Media/UI/Main.txt");
  // One step clears the whole chain: the asset request at 0 frees ui_main, and that frees
  // shared_atlas. `first` and `second` still point at the request, which does not keep it
  // registered.
  ResourceManager::Update();
  EXPECT_FALSE(ResourceManager::FindAssetRequest("Assets/Media/UI/Main.txt"));
  EXPECT_FALSE(ResourceManager::FindBundleRequest("ui_main"));
  EXPECT_FALSE(ResourceManager::FindBundleRequest("shared_atlas"));
  EXPECT_FALSE(text.Alive());  // unloaded with its bundle
  EXPECT_EQ(ResourceManager::LiveAssetCount(), 0u);
}

// The instance is registered as a requirer of its template's request, so the request lives as long
// as the instance without any unload call by the test.
TEST_F(ResourceManagerTest, ObjectTemplateStaysWhileItsInstanceLives) {
  SetUpContent();
  Object* object = ResourceManager::LoadObject("Hero/Hero.prefab");
  // A prefab comes back as an instantiated scene object, built with its children, here "Arm".
  auto* hero = dynamic_cast<SceneObject*>(object);
  ASSERT_TRUE(hero);
  EXPECT_EQ(hero->Name(), "Hero");
  EXPECT_TRUE(hero->GetTransform()->Find("Arm"));
  Frame();
  ResourceManager::Update();
  ASSERT_TRUE(ResourceManager::FindAssetRequest("Assets/Media/Hero/Hero.prefab"));
  Object::Destroy(hero);
  // Frame runs between Destroy and Update so that the object is gone when the step prunes
  // requirers; the last count then falls from 1 to 0.
  Frame();
  ResourceManager::Update();
  EXPECT_FALSE(ResourceManager::FindAssetRequest("Assets/Media/Hero/Hero.prefab"));
  EXPECT_FALSE(ResourceManager::FindBundleRequest("fight_hero"));
  // Zero also covers shared_atlas, which was loaded as a dependency of fight_hero.
  EXPECT_EQ(ResourceManager::LiveBundleCount(), 0u);
}

// A text asset is handed out itself, not as an instance, so it becomes the requirer of its own
// request. It stays alive while loaded, so pruning does not free it and an explicit unload is
// needed.
TEST_F(ResourceManagerTest, APlainAssetFromLoadObjectIsItsOwnRequirer) {
  SetUpContent();
  Handle<Object> text(ResourceManager::LoadObject("UI/Main.txt"));
  ASSERT_TRUE(dynamic_cast<TextAsset*>(text.Get()));
  // Copies the shared pointer out of the map, so `req` remains usable after the request is
  // unregistered.
  auto req = *ResourceManager::FindAssetRequest("Assets/Media/UI/Main.txt");
  EXPECT_EQ(req->RefCount(), 1);  // the requirer's; the load reference was given back
  for (int i = 0; i < 3; ++i) ResourceManager::Update();
  EXPECT_TRUE(ResourceManager::FindAssetRequest("Assets/Media/UI/Main.txt"));
  // Takes the one count left, the requirer's, from 1 to 0.
  ResourceManager::UnloadAsset(req);
  ResourceManager::Update();
  EXPECT_FALSE(ResourceManager::FindAssetRequest("Assets/Media/UI/Main.txt"));
  EXPECT_FALSE(text.Alive());
}

TEST_F(ResourceManagerTest, AsyncLoadsCompleteInTheFrameStep) {
  SetUpContent();
  std::vector<std::string> seen;
  // The callback writes to `seen` by reference from inside a later Update, so `seen` has to
  // outlive the wait. A load without an asset would record "none".
  auto req = ResourceManager::LoadAssetAsync("UI/Main.txt", [&](Object* o) {
    seen.push_back(o ? std::string(dynamic_cast<TextAsset*>(o)->Text()) : "none");
  });
  ASSERT_TRUE(req);
  EXPECT_FALSE(req->IsDone());
  EXPECT_LT(req->Progress(), 1.0f);
  // Update is what moves the load forward; the sleep gives background work time, and the bound
  // turns a stuck load into a failed assert instead of a hang.
  for (int i = 0; i < 2000 && !req->IsDone(); ++i) {
    ResourceManager::Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(req->IsDone());
  EXPECT_EQ(seen, std::vector<std::string>{"main from package"});

  // Already loaded: the callback runs inside the call.
  ResourceManager::LoadAssetAsync("UI/Main.txt", [&](Object*) { seen.push_back("again"); });
  EXPECT_EQ(seen.back(), "again");
  // Two calls, two references: a callback that has run does not give its load reference back.
  EXPECT_EQ(req->RefCount(), 2);
}

TEST_F(ResourceManagerTest, SyncLoadFinishesARunningAsyncLoadButItsCallbacksWait) {
  SetUpContent();
  // The total encodes the outcome: 1 is a single call with an asset, 2 would be a double call, and
  // 100 a call with none.
  int called = 0;
  auto async = ResourceManager::LoadAssetAsync("UI/Main.txt", [&](Object* o) { called += o ? 1 : 100; });
  // Joins the running request and completes it before returning, but leaves the queued callback to
  // the next Update, hence 0 here and 1 after the step.
  auto sync = ResourceManager::LoadAsset("UI/Main.txt");
  EXPECT_EQ(async, sync);
  EXPECT_TRUE(sync->IsDone());
  EXPECT_EQ(TextOf(sync), "main from package");
  EXPECT_EQ(called, 0);
  ResourceManager::Update();
  EXPECT_EQ(called, 1);
}

TEST_F(ResourceManagerTest, LoadObjectAsyncAndTheDebugLogTexts) {
  SetUpContent();
  // A guard object, because a failing ASSERT returns early and the static flag would otherwise
  // stay on for later tests.
  struct DebugLogOn {
    DebugLogOn() { ResourceManager::DebugLog = true; }
    ~DebugLogOn() { ResourceManager::DebugLog = false; }
  } debug;
  LogCapture log;
  Handle<Object> instance;
  int called = 0;
  ResourceManager::LoadObjectAsync("Hero/Hero.prefab", [&](Object* o) {
    ++called;
    instance = o;
  });
  EXPECT_EQ(called, 0);
  // Waits on the callback, since the instance is made known to the test only through it.
  for (int i = 0; i < 2000 && called == 0; ++i) {
    ResourceManager::Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(called, 1);
  auto* hero = dynamic_cast<SceneObject*>(instance.Get());
  ASSERT_TRUE(hero);
  EXPECT_EQ(hero->Name(), "Hero");
  auto req = *ResourceManager::FindAssetRequest("Assets/Media/Hero/Hero.prefab");
  EXPECT_EQ(req->RefCount(), 1);  // the instance's; the load reference was given back
  EXPECT_TRUE(log.Contains("LoadAsset:Assets/Media/Hero/Hero.prefab"));
  // The asynchronous mode carries over to the dependency too: both bundles log async:True, while
  // the LoadBundle call below logs async:False.
  EXPECT_TRUE(log.Contains("Load assetbundle name: fight_hero, async:True"));
  EXPECT_TRUE(log.Contains("Load assetbundle name: shared_atlas, async:True"));
  // Load and unload cancel out, so ui_main sits at count 0 until the next Update, which then logs
  // it as unused.
  ResourceManager::UnloadBundle(ResourceManager::LoadBundle("ui_main"));
  EXPECT_TRUE(log.Contains("Load assetbundle name: ui_main, async:False"));

  Object::Destroy(hero);
  Frame();
  ResourceManager::Update();
  EXPECT_FALSE(ResourceManager::FindAssetRequest("Assets/Media/Hero/Hero.prefab"));
  EXPECT_TRUE(log.Contains("Unload unused asset:Assets/Media/Hero/Hero.prefab"));
  EXPECT_TRUE(log.Contains("Unload unused bundle:fight_hero"));
  EXPECT_TRUE(log.Contains("Unload unused bundle:shared_atlas"));
  EXPECT_TRUE(log.Contains("Unload unused bundle:ui_main"));
  EXPECT_EQ(ResourceManager::LiveBundleCount(), 0u);

  // Not in the manifest: the callback is never called.
  ResourceManager::LoadObjectAsync("Hero/Nobody.prefab", [&](Object*) { ++called; });
  ResourceManager::Update();
  EXPECT_EQ(called, 1);
}

// The per-frame step only looks at requests that can have become unused: every
// way a count can fall (a script's Release, Dequire, a gone requirer) and a
// request loaded anew after its unload must still be noticed.
TEST_F(ResourceManagerTest, EveryWayACountFallsIsNoticedByTheStep) {
  SetUpContent();
  const std::string full = "Assets/Media/UI/Main.txt";
  auto req = ResourceManager::LoadAsset("UI/Main.txt");
  req->Release();  // 0: watched
  req->Retain();   // 1 again before the step
  ResourceManager::Update();
  ASSERT_TRUE(ResourceManager::FindAssetRequest(full));
  req->Release();  // 0 once more, after the step had stopped looking at it
  ResourceManager::Update();
  EXPECT_FALSE(ResourceManager::FindAssetRequest(full));
  EXPECT_EQ(req->State(), LoadState::Loaded);  // a synchronous request keeps its state

  auto again = ResourceManager::LoadAsset("UI/Main.txt");
  ASSERT_TRUE(again);
  EXPECT_NE(again, req);  // an unloaded request is never reused
  // The new request starts from its own load reference and inherits nothing from the old one.
  EXPECT_EQ(again->RefCount(), 1);
  // Takes the old request's count from 0 to -1. Both requests have the same path, so the step must
  // not remove the new one on account of the old.
  req->Release();  // the old request is no longer registered: nothing happens
  ResourceManager::Update();
  ASSERT_TRUE(ResourceManager::FindAssetRequest(full));

  SceneObject* holder = SceneObject::Create("holder");
  // Require raises the count to 2 and Dequire lowers it to 1, a fall that does not end at 0 and
  // must not unload.
  again->Require(holder);
  again->Dequire(holder);  // back to the load reference
  ResourceManager::Update();
  ASSERT_TRUE(ResourceManager::FindAssetRequest(full));
  again->Require(holder);
  // The count goes from 2 to 1, and from here on the holder's life alone decides.
  ResourceManager::UnloadAsset(again);  // only the requirer holds it now
  ResourceManager::Update();
  ASSERT_TRUE(ResourceManager::FindAssetRequest(full));
  Object::Destroy(holder);
  Frame();
  // Pruning the destroyed holder gives its reference back, which brings the count to 0 within this
  // same step.
  ResourceManager::Update();
  EXPECT_FALSE(ResourceManager::FindAssetRequest(full));
  EXPECT_EQ(ResourceManager::LiveBundleCount(), 0u);

  // A bundle loaded by a script and given back goes in the same way.
  auto bundle = ResourceManager::LoadBundle("shared_atlas");
  // A bundle request counts for itself: one load reference keeps it through the step with no asset
  // using it.
  ResourceManager::Update();
  ASSERT_TRUE(ResourceManager::FindBundleRequest("shared_atlas"));
  ResourceManager::UnloadBundle(bundle);
  ResourceManager::Update();
  EXPECT_FALSE(ResourceManager::FindBundleRequest("shared_atlas"));
  // The local pointer still holds the removed request. Unlike a synchronous asset request, a
  // bundle request changes to Unload.
  EXPECT_EQ(bundle->State(), LoadState::Unload);
}

// Shuts down with one asset loaded and one asynchronous load still running, as Update has not been
// called since it started.
TEST_F(ResourceManagerTest, ShutdownDropsWaitingCallbacksAndUnloadsBundles) {
  SetUpContent();
  auto loaded = ResourceManager::LoadAsset("UI/Atlas.txt");
  Handle<Object> atlas(loaded->asset());
  int called = 0;
  ResourceManager::LoadAssetAsync("UI/Main.txt", [&](Object*) { ++called; });
  ResourceManager::Shutdown();
  // These steps give a late completion the chance to call back; the count must still be 0
  // afterwards.
  for (int i = 0; i < 5; ++i) ResourceManager::Update();
  EXPECT_EQ(called, 0);
  EXPECT_FALSE(atlas.Alive());  // unloaded with its bundle
  // The asset entries read from the manifest are gone as well, so the path is unknown from here
  // on.
  EXPECT_FALSE(ResourceManager::AssetExist("UI/Atlas.txt"));
  EXPECT_FALSE(ResourceManager::FindAssetRequest("Assets/Media/UI/Atlas.txt"));
  auto bundle = ResourceManager::FindBundleRequest("shared_atlas");  // the bundle map stays
  ASSERT_TRUE(bundle);
  EXPECT_EQ((*bundle)->State(), LoadState::Unload);
}

TEST_F(ResourceManagerTest, FailuresGiveTheDesignedTexts) {
  // One bundle per kind of failure: a file that is no archive, a missing file, and an archive cut
  // short.
  Streaming("assets_manifest.json", R"({"bundles": [{"name": "broken", "deps": []}, {"name": "gone", "deps": []},
                                                    {"name": "torn", "deps": []}],
                                        "assets": {"Assets/Media/a.txt": 0, "Assets/Media/b.txt": 1,
                                                   "Assets/Media/c.txt": 2}})");
  Streaming("Bundle/Base/broken", "this is not a zip archive");
  // Opens with the zip signature, so looking at the first bytes alone would not reject it. The
  // space after \x04 also ends the hex escape, which would otherwise take in the "a".
  Streaming("Bundle/Base/torn", "PK\x03\x04 a zip cut short");
  InstallPackage();
  ResourceManager::Init();
  LogCapture log;
  // A failed bundle still yields a request, with no asset and an error text; a path outside the
  // manifest, as with missing.txt below, yields none.
  auto req = ResourceManager::LoadAsset("a.txt");
  ASSERT_TRUE(req);
  EXPECT_FALSE(req->asset());
  EXPECT_EQ(req->Error().value_or(""), "asset(Assets/Media/a.txt) load failed in bundle(broken)");
  EXPECT_TRUE(log.Contains("asset(Assets/Media/a.txt) load failed in bundle(broken)"));
  // The bundle keeps its own error beside the asset's, which is worded differently on this
  // synchronous path.
  EXPECT_EQ((*ResourceManager::FindBundleRequest("broken"))->Error().value_or(""), "broken LoadFromFile failed");

  EXPECT_FALSE(ResourceManager::LoadAsset("missing.txt"));
  EXPECT_TRUE(log.Contains("Asset:Assets/Media/missing.txt is not in asset_manifest.json"));
  // A bundle in neither place: the lookup raises to the caller, the asset request stays in Init.
  EXPECT_THROW(ResourceManager::LoadAsset("b.txt"), ResourceError);
  // The lookup throws before the bundle is registered but after the asset request is, so the asset
  // request alone remains.
  EXPECT_FALSE(ResourceManager::FindBundleRequest("gone"));
  ASSERT_TRUE(ResourceManager::FindAssetRequest("Assets/Media/b.txt"));
  EXPECT_EQ((*ResourceManager::FindAssetRequest("Assets/Media/b.txt"))->State(), LoadState::Init);

  // Each failing load adds its own digit, 1 for a.txt and 10 for c.txt, and an asset would add
  // 100. The final 11 means both callbacks ran once, with none.
  int called = 0;
  // The failed request is still registered and is handed out again, so the bundle is not tried a
  // second time.
  auto async = ResourceManager::LoadAssetAsync("a.txt", [&](Object* o) { called += o ? 100 : 1; });
  EXPECT_EQ(called, 1);  // already done (with its error): called at once with none

  // Asynchronously: the asset request takes over its bundle's error.
  auto torn = ResourceManager::LoadAssetAsync("c.txt", [&](Object* o) { called += o ? 100 : 10; });
  for (int i = 0; i < 2000 && !torn->IsDone(); ++i) {
    ResourceManager::Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(called, 11);
  EXPECT_EQ(torn->Error().value_or(""), "unable to load assetBundle:torn");
  EXPECT_TRUE(log.Contains("unable to load assetBundle:torn"));
}

TEST_F(ResourceManagerTest, DesktopPlatformsReadNoManifest) {
  // Set before Init, which decides by platform whether to read the manifest. The file is in the
  // package all the same, so the empty results below come from the platform and not from missing
  // content.
  Application::SetPlatform(RuntimePlatform::LinuxPlayer);
  Streaming("assets_manifest.json", kManifest);
  InstallPackage();
  ResourceManager::Init();
  LogCapture log;
  EXPECT_FALSE(ResourceManager::AssetExist("UI/Main.txt"));
  EXPECT_FALSE(ResourceManager::LoadAsset("UI/Main.txt"));
  EXPECT_TRUE(log.Contains("is not in asset_manifest.json"));
  // With no manifest these lookups return empty lists instead of raising.
  EXPECT_TRUE(ResourceManager::GetLuaFiles("Lua64").empty());
  EXPECT_TRUE(ResourceManager::GetBundleDependencies("ui_main").empty());
}

// Calls ReadManifestText directly, without a package, and resets the process state at both ends
// because no fixture does it.
TEST(ResourceManagerManifest, ScriptDirectoriesDepsAndErrors) {
  ResetProcessState();
  // The second argument picks the script folder to index: the Lua32 entry is read as an asset but
  // gives no script list.
  ResourceManager::ReadManifestText(R"({"bundles": [{"name": "base_lua64", "deps": []}, {"name": "ui", "deps": [0]}],
    "assets": {"Assets/Media/Base/Lua64/Manager/LoginD.lua.bytes": 0,
               "Assets/Media/Base/Lua64/Main.lua.bytes": 0,
               "Assets/Media/Base/Lua32/Main.lua.bytes": 0,
               "Assets/Media/UI/x.txt": 1}})",
                                    "Lua64");
  // "Assets/Media/Base/" and ".lua.bytes" are cut off, which turns the first asset into
  // Lua64/Manager/LoginD.
  EXPECT_EQ(ResourceManager::GetLuaFiles("Lua64/Manager"), std::vector<std::string>{"Lua64/Manager/LoginD"});
  // Lists the folder's own files and not those of subfolders, so LoginD is absent here.
  EXPECT_EQ(ResourceManager::GetLuaFiles("Lua64"), std::vector<std::string>{"Lua64/Main"});
  EXPECT_TRUE(ResourceManager::GetLuaFiles("Lua32").empty());
  EXPECT_EQ(ResourceManager::GetBundleDependencies("ui"), std::vector<std::string>{"base_lua64"});
  EXPECT_TRUE(ResourceManager::GetBundleDependencies("base_lua64").empty());
  // An unknown bundle looks the same as one without dependencies.
  EXPECT_TRUE(ResourceManager::GetBundleDependencies("unknown").empty());

  // `message` is a fragment that has to occur in the error text, not the full text.
  struct Case {
    const char* text;
    const char* message;
  };
  // In order: broken JSON, a missing "bundles", a missing "assets", index 3 with a single bundle,
  // a missing "deps", and two names that would lead outside the bundle folders, one by climbing
  // and one by being absolute.
  for (const Case& c : {Case{"{", "JSON parse error"}, Case{R"({"assets": {}})", "\"bundles\""},
                        Case{R"({"bundles": []})", "\"assets\""},
                        Case{R"({"bundles": [{"name": "a", "deps": []}], "assets": {"Assets/Media/k": 0, "Assets/Media/bad": 3}})",
                             "out of range"},
                        Case{R"({"bundles": [{"name": "a"}], "assets": {}})", "\"deps\""},
                        Case{R"({"bundles": [{"name": "../../x", "deps": []}], "assets": {}})", "outside"},
                        Case{R"({"bundles": [{"name": "/etc/x", "deps": []}], "assets": {}})", "outside"}}) {
    // Entries read before a fault remain, so each case needs a clean start.
    ResourceManager::Reset();
    try {
      ResourceManager::ReadManifestText(c.text, "Lua64");
      ADD_FAILURE() << c.text;
    } catch (const ResourceError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("assets_manifest.json"), std::string::npos) << e.what();
    }
  }
  // The out-of-range case did add this asset; the resets of later cases removed it, and an unknown
  // asset gives an empty name.
  EXPECT_EQ(ResourceManager::BundleOfAsset("Assets/Media/k"), "") << "reset by the last case";
  ResourceManager::Reset();
  // Reads the faulty text again and swallows the error, this time without a reset, to look at what
  // was stored before the fault.
  try {
    ResourceManager::ReadManifestText(R"({"bundles": [{"name": "a", "deps": []}], "assets": {"Assets/Media/k": 0, "Assets/Media/bad": 3}})", "Lua64");
  } catch (const ResourceError&) {
  }
  EXPECT_EQ(ResourceManager::BundleOfAsset("Assets/Media/k"), "a");  // entries before the fault stay
  // Read again (scripts may call ReadManifest) with another bundle list: the
  // entries it does not list keep naming their own bundle.
  ResourceManager::ReadManifestText(R"({"bundles": [{"name": "z", "deps": []}, {"name": "y", "deps": []}],
                                        "assets": {"Assets/Media/n": 1}})", "Lua64");
  // Index 0 now means "z" in the new list, so the older entry must be tied to its bundle and not
  // to the bare index.
  EXPECT_EQ(ResourceManager::BundleOfAsset("Assets/Media/k"), "a");
  EXPECT_EQ(ResourceManager::BundleOfAsset("Assets/Media/n"), "y");
  ResetProcessState();
}

// The path comes from the name's prefix alone: no manifest is written, Init is not called, and the
// names need not exist.
TEST_F(ResourcesTest, BundlePathsFollowTheModules) {
  InstallPackage();
  struct Case {
    const char* name;
    const char* path;
  };
  // "fightboss_ui" shows that the prefix needs no underscore after it, and "FIGHT_ui" that case
  // matters, as it falls through to Bundle/Base like any other name.
  for (const Case& c : {Case{"base_lua64_main", "Lua64/base_lua64_main"}, Case{"base_lua32_x", "Lua32/base_lua32_x"},
                        Case{"fightboss_ui", "Bundle/Fight/fightboss_ui"}, Case{"FIGHT_ui", "Bundle/Base/FIGHT_ui"},
                        Case{"login_ui", "Bundle/Base/login_ui"}})
    EXPECT_EQ(ResourceManager::GetBundlePath(c.name), c.path) << c.name;
}

}  // namespace
}  // namespace corvid::test_support
