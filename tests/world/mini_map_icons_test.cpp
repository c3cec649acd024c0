// The mini-map's icon pictures as scripts and scene files give them: an
// atlas asset and a rectangle of it per icon kind. The demo's window draws
// its hero and chest this way; a missing atlas draws squares, with one warning.
#include <gtest/gtest.h>

#include "platform/core/engine_loop.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/lua/lua_class.h"
#include "platform/lua/lua_state.h"
#include "platform/platform_components.h"
#include "platform/render/image.h"
#include "platform/render/rasterizer.h"
#include "platform/render/texture2d.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "world/mini_map.h"
#include "world/world_module.h"

namespace corvid {
namespace {

const std::string kMedia = std::string(CORVID_SOURCE_DIR) + "/examples/demo/Content/Assets/Media/";

class MiniMapIconsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallWorldModule();
    UIImage::SetTextureLoader([](const std::string& path) -> std::shared_ptr<Texture2D> {
      try {
        return Texture2D::LoadFromFile(kMedia + path);
      } catch (const std::exception&) {
        return nullptr;
      }
    });
  }
  void TearDown() override { UIImage::SetTextureLoader(nullptr); }

  // The demo window's mini-map (300 x 300, a 2 x 2 atlas), driven by the
  // lines of examples/demo/Engine/Lua/Base/Demo/Steps.lua.
  Image DemoWindowMiniMap(const std::string& atlas) {
    SceneObject* o = SceneObject::Create("MiniMap");
    o->AddComponent<RectTransform>()->sizeDelta = Vector2(300, 300);
    image_ = o->AddComponent<MiniMapImage>();
    map_ = o->AddComponent<MiniMap>();
    map_->IconNum = 2;
    LuaState state;
    LuaBinder binder(state.L());
    RegisterPlatformLuaClasses(binder);
    RegisterWorldLua(binder);
    EXPECT_TRUE(state.DoString(R"(
      local map = SceneObject.Find("MiniMap"):GetComponent("MiniMap")
      map.Type = MapType.Map
      map:SetMapWidthHeight(256, 256)
      map:SetUI2RealScale(256)
      map:SetPlayerPos(Vector3(128, 128, 0))
      map:SetIconAtlas(")" + atlas + R"(")
      map:SetIconRect(0, 0, 32, 32, 32)   -- the hero
      map:SetIconRect(1, 32, 32, 32, 32)  -- the chest
      map:UpdateIcon("hero", Vector3(128, 128, 0), 24, 0, Vector3(0, 1, 0))
      map:UpdateIcon("chest", Vector3(200, 60, 0), 24, 1, Vector3(0, 1, 0))
      map:SetDirty()
    )")) << state.LastError();
    image_->UpdateGeometry();
    Image out(300, 300, Color32(0, 0, 0, 255));
    Rasterizer r(out);
    image_->Draw(r, Rect(0, 0, 300, 300));
    return out;
  }
  // Pixels of `c` in the square of `side` about (x, y) (rows from the top).
  static int Count(const Image& img, float x, float y, float side, Color32 c) {
    int n = 0;
    for (int py = int(y - side / 2); py < int(y + side / 2); ++py)
      for (int px = int(x - side / 2); px < int(x + side / 2); ++px) n += img.Pixel(px, py) == c;
    return n;
  }

  EngineLoop engine_;
  MiniMapImage* image_ = nullptr;
  MiniMap* map_ = nullptr;
};

TEST_F(MiniMapIconsTest, TheDemoWindowShowsTheHeroAndTheChestWithTheirPictures) {
  LogCapture log;
  const Image out = DemoWindowMiniMap("UI/Map/icons.png");
  EXPECT_TRUE(log.Texts(LogLevel::Warning).empty());
  // Icons are 24 of 256 units across 300 pixels; the hero at (128, 128), the chest at (200, 60).
  const float side = 24.0f / 256 * 300, heroX = 150, heroY = 150, chestX = 200.0f / 256 * 300,
              chestY = 300 - 60.0f / 256 * 300;
  const Color32 tunic(60, 120, 230, 255), ring(255, 220, 60, 255), wood(140, 85, 35, 255), band(240, 200, 50, 255);
  EXPECT_GT(Count(out, heroX, heroY, side, tunic), 40);
  EXPECT_GT(Count(out, heroX, heroY, side, ring), 20);
  EXPECT_EQ(Count(out, heroX, heroY, side, wood), 0);
  EXPECT_GT(Count(out, chestX, chestY, side, wood), 100);
  EXPECT_GT(Count(out, chestX, chestY, side, band), 20);
  EXPECT_EQ(Count(out, chestX, chestY, side, tunic), 0);

  // A rectangle per kind picks any part of the atlas: the chest's kind shows the hero.
  map_->SetIconRect(1, 0, 32, 32, 32);
  map_->SetDirty();
  image_->UpdateGeometry();
  Image again(300, 300, Color32(0, 0, 0, 255));
  Rasterizer r(again);
  image_->Draw(r, Rect(0, 0, 300, 300));
  EXPECT_GT(Count(again, chestX, chestY, side, tunic), 40);
}

TEST_F(MiniMapIconsTest, AMissingAtlasDrawsSquaresWithOneWarning) {
  for (const char* atlas : {"UI/Map/nowhere.png", "UI/Welcome.txt"}) {
    SCOPED_TRACE(atlas);
    LogCapture log;
    const Image out = DemoWindowMiniMap(atlas);
    const auto warnings = log.Texts(LogLevel::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(atlas), std::string::npos) << warnings[0];
    EXPECT_GT(Count(out, 150, 150, 24.0f / 256 * 300, Color32(255, 255, 255, 255)), 500) << "a white square";
    Object::DestroyImmediate(SceneObject::Find("MiniMap"));
  }
}

TEST_F(MiniMapIconsTest, SceneFilesHoldTheAtlasAndTheRectangles) {
  auto t = ObjectTemplate::FromJson(R"({"name": "MiniMap", "components": [
      {"type": "RectTransform", "fields": {"sizeDelta": [300, 300]}},
      {"type": "MiniMapImage", "fields": {"sprite": "UI/Map/icons.png"}},
      {"type": "MiniMap", "fields": {"IconNum": 2, "IconRects": [[0, 32, 32, 32], [32, 32, 32, 32]]}}]})",
                                    "minimap.json");
  SceneObject* o = t->Instantiate();
  auto* image = o->GetComponent<MiniMapImage>();
  auto* map = o->GetComponent<MiniMap>();
  ASSERT_TRUE(image && map);
  ASSERT_NE(image->Atlas(), nullptr);
  EXPECT_EQ(image->Atlas()->Width(), 64);
  ASSERT_EQ(map->IconRects.size(), 2u);
  EXPECT_EQ(map->IconRects[1].x, 32);
  // The kind's rectangle becomes its atlas coordinates (v up): the lower right cell.
  map->UpdateIcon("chest", Vector3(10, 10, 0), 4, 1, Vector3(0, 1, 0));
  map->SetDirty();
  EXPECT_EQ(map->iconDataDict["chest"].Icon->UVLeftBottom, Vector2(0.5f, 0));
  EXPECT_EQ(map->iconDataDict["chest"].Icon->UVWidthLength, Vector2(0.5f, 0.5f));
}

}  // namespace
}  // namespace corvid
