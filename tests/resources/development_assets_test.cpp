// The development asset source: on a desktop, assets that no manifest lists
// come from the content folder, with the requests' reference counting; on a
// device nothing changes.
#include "platform/io/development_assets.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/io/text_asset.h"
#include "resources_fixture.h"

namespace corvid::test_support {
namespace {

class DevelopmentAssetsTest : public ResourcesTest {
 protected:
  // The base class goes first, since content_ is built on its root_. The files are written before
  // SetContentFolder, which throws for a folder that does not exist; the first Content call
  // creates it. The log is subscribed last, so errors_ holds only what a test causes.
  void SetUp() override {
    ResourcesTest::SetUp();
    Application::SetPlatform(RuntimePlatform::LinuxPlayer);
    content_ = root_ / "Content";
    Content("UI/Hello.txt", "hello from the folder");
    Content("UI/Panel.prefab", R"({"name": "Panel", "children": [{"name": "Title"}]})");
    DevelopmentAssets::SetContentFolder(content_.string());
    log_ = Log::Subscribe([this](LogLevel level, std::string_view text) {
      if (level == LogLevel::Error) errors_.emplace_back(text);
    });
  }
  // Unsubscribes before the base class tears down, so nothing logged from then on reaches a
  // callback that uses this fixture.
  void TearDown() override {
    Log::Unsubscribe(log_);
    ResourcesTest::TearDown();
  }
  // Creates the folders on the way and truncates, so a second call with the same path replaces the
  // file.
  void Content(const std::string& media_path, const std::string& text) {
    const fs::path file = content_ / "Assets/Media" / media_path;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  }
  // Runs a frame and then the resource manager's update, which is where released assets are
  // unloaded.
  void Step() {
    Frame();
    ResourceManager::Update();
  }
  static std::string TextOf(Object* asset) {
    auto* text = dynamic_cast<TextAsset*>(asset);
    return text ? std::string(text->Text()) : "<none>";
  }

  fs::path content_;
  int log_ = 0;
  std::vector<std::string> errors_;
};

TEST_F(DevelopmentAssetsTest, ServesUnlistedAssetsWithReferenceCountingAndUnloading) {
  ResourceManager::Init();  // a desktop reads no manifest
  EXPECT_TRUE(ResourceManager::AssetExist("UI/Hello.txt"));
  auto first = ResourceManager::LoadAsset("UI/Hello.txt");
  auto second = ResourceManager::LoadAsset("UI/Hello.txt");
  ASSERT_TRUE(first);
  // The second load returns the same request and raises its count, so two UnloadAsset calls are
  // needed.
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->RefCount(), 2);
  EXPECT_EQ(TextOf(first->asset()), "hello from the folder");
  // Watches the asset without keeping it alive, so it can tell when the asset is gone.
  Handle<Object> text(first->asset());
  ResourceManager::UnloadAsset(first);
  // Update has its chance to unload here; the asset survives because one of the two references is
  // left.
  ResourceManager::Update();
  EXPECT_TRUE(text.Alive());
  ResourceManager::UnloadAsset(second);
  ResourceManager::Update();
  EXPECT_FALSE(text.Alive());  // unloaded with its loose bundle
  EXPECT_EQ(ResourceManager::LiveAssetCount(), 0u);
  EXPECT_EQ(ResourceManager::LiveBundleCount(), 0u);

  // A template stays while its instance lives; asynchronous loads work alike.
  auto* panel = dynamic_cast<SceneObject*>(ResourceManager::LoadObject("UI/Panel.prefab"));
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->GetTransform()->ChildCount(), 1);
  Object* loaded = nullptr;
  bool called = false;
  ResourceManager::LoadAssetAsync("UI/Hello.txt", [&](Object* o) { called = true; loaded = o; });
  // Gives up after 2000 rounds of at least a millisecond, so a lost callback fails the test
  // instead of hanging it.
  for (int i = 0; i < 2000 && !called; ++i) {  // the file is read on a worker thread
    Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(called);
  EXPECT_EQ(TextOf(loaded), "hello from the folder");
  // The asynchronous load handed back no request, so the asset is released by its full path,
  // including the "Assets/Media/" that loading adds.
  ResourceManager::UnloadAsset("Assets/Media/UI/Hello.txt");
  // Destroying the instance is what lets its template go; the counts below would otherwise not
  // reach zero.
  Object::DestroyImmediate(panel);
  Step();
  EXPECT_EQ(ResourceManager::LiveAssetCount(), 0u);
  // The message is evaluated only when the check fails, so front() is not called on an empty
  // vector.
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

TEST_F(DevelopmentAssetsTest, ChangedFileIsReadAgainOnTheNextLoadWhileHoldersKeepTheOld) {
  ResourceManager::Init();
  auto req = ResourceManager::LoadAsset("UI/Hello.txt");
  Handle<Object> old(req->asset());
  // 19 characters instead of 21.
  Content("UI/Hello.txt", "hello again, longer");  // another size: a change even within the clock's step
  auto again = ResourceManager::LoadAsset("UI/Hello.txt");
  // The request is the same and now counts two, but its asset is the new text, so code that kept
  // the request sees the change while a pointer taken earlier still shows the old text.
  EXPECT_EQ(again, req);
  EXPECT_EQ(TextOf(again->asset()), "hello again, longer");
  EXPECT_TRUE(old.Alive());
  EXPECT_EQ(TextOf(old.Get()), "hello from the folder");
  ResourceManager::UnloadAsset(req);
  ResourceManager::UnloadAsset(again);
  Step();
  EXPECT_FALSE(old.Alive());  // the old make goes with the bundle
}

TEST_F(DevelopmentAssetsTest, PathsLeavingTheFolderAreRefused) {
  ResourceManager::Init();
  // Lies beside the content folder, not in it.
  std::ofstream(root_ / "secret.txt") << "outside";
  fs::create_symlink(root_ / "secret.txt", content_ / "Assets/Media/UI/Link.txt");
  fs::create_symlink(content_ / "Assets/Media/UI/Hello.txt", content_ / "Assets/Media/UI/Inside.txt");
  struct Case {
    const char* path;
    bool served;
    bool logged;
  };
  const Case cases[] = {
      {"UI/Inside.txt", true, false},      // a link whose target stays inside
      {"UI/Link.txt", false, true},        // a link leading outside
      {"../../secret.txt", false, true},   // ".." parts
      {"UI\\..\\..\\x.txt", false, true},  // backslashes
      {"UI/Missing.txt", false, true},     // not there: not in the manifest either
  };
  for (const Case& c : cases) {
    // Cleared for each case, so that a logged error belongs to this path alone.
    errors_.clear();
    auto req = ResourceManager::LoadAsset(c.path);
    EXPECT_EQ(req != nullptr, c.served) << c.path;
    EXPECT_EQ(!errors_.empty(), c.logged) << c.path;
    if (req) {
      EXPECT_EQ(TextOf(req->asset()), "hello from the folder");
    }
  }
}

TEST_F(DevelopmentAssetsTest, DevicesReadOnlyTheirBundles) {
  // Overrides the desktop platform chosen in SetUp, and does so before Init. The content folder is
  // still set and still has Hello.txt, so the platform alone accounts for the asset not being
  // found.
  Application::SetPlatform(RuntimePlatform::Android);
  Streaming("assets_manifest.json", R"({"bundles": [], "assets": {}})");
  InstallPackage();
  ResourceManager::Init();
  EXPECT_FALSE(DevelopmentAssets::Active());
  EXPECT_FALSE(ResourceManager::AssetExist("UI/Hello.txt"));
  EXPECT_FALSE(ResourceManager::LoadAsset("UI/Hello.txt"));
  // One error for two questions: AssetExist answers quietly, and only the load reports the missing
  // asset.
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0], "Asset:Assets/Media/UI/Hello.txt is not in asset_manifest.json");
}

TEST(DevelopmentAssetsFolder, MissingFolderIsRefused) {
  EXPECT_THROW(DevelopmentAssets::SetContentFolder("/nonexistent/corvid/content"), std::runtime_error);
  // The refused path is not remembered.
  EXPECT_EQ(DevelopmentAssets::ContentFolder(), "");
}

}  // namespace
}  // namespace corvid::test_support
