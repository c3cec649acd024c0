// Pictures: PNG reading and writing, the rasteriser's coverage and blending,
// the draw list's sorting, tile layers' bounds, and cameras' projections,
// rays and rendering of tile layers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "platform/core/process_state.h"
#include "platform/render/camera.h"
#include "platform/core/engine_loop.h"
#include "platform/render/image.h"
#include "platform/input/input.h"
#include "platform/render/mesh.h"
#include "platform/render/rasterizer.h"
#include "platform/core/scene_object.h"
#include "platform/render/texture2d.h"
#include "platform/render/tilemap.h"

namespace corvid {
namespace {

namespace fs = std::filesystem;

UIVertex V(Vector3 p, Color32 c, Vector4 uv = {}) { return UIVertex{p, c, uv, {}}; }

// The process id in the name keeps test processes running side by side out of each other's files.
// Calling it again is harmless, as an existing directory is no error.
fs::path TempDir() {
  fs::path dir = fs::temp_directory_path() / ("corvid_graphics_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

TEST(Png, RoundTripsPixelsAndWritesAtomically) {
  Image img(3, 2, Color32(10, 20, 30, 255));
  img.SetPixel(2, 1, Color32(200, 100, 50, 128));
  // Nothing here creates the "sub" folder, so the writer has to do so itself.
  const std::string path = (TempDir() / "sub" / "a.png").string();
  WritePngFile(path, img);
  Image back = ReadPngFile(path);
  EXPECT_EQ(back.width, 3);
  EXPECT_EQ(back.height, 2);
  EXPECT_EQ(back.rgba, img.rgba);
  for (const auto& e : fs::directory_iterator(fs::path(path).parent_path()))
    EXPECT_EQ(e.path().filename(), "a.png") << "a temporary file was left behind";
  auto tex = Texture2D::LoadFromFile(path);
  EXPECT_EQ(tex->Pixels().Pixel(2, 1), Color32(200, 100, 50, 128));
}

TEST(Png, RefusesTruncatedAndForeignFilesByName) {
  // A valid file to cut short. The 12-byte case below ends just after the 8-byte PNG signature and
  // the first chunk's length, so the signature passes but the chunk is incomplete.
  const std::string good = EncodePng(Image(40, 40, Color32(1, 2, 3, 255)));
  struct Case {
    std::string bytes, message;
  } cases[] = {
      {"GIF89a and more", "not a PNG"},
      {good.substr(0, good.size() / 2), "m.png"},
      {good.substr(0, 12), "m.png"},
      {"", "not a PNG"},
  };
  for (const Case& c : cases) {
    try {
      DecodePng(c.bytes, "m.png");
      ADD_FAILURE() << "accepted " << c.bytes.size() << " bytes";
    } catch (const PngError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      // The name passed to DecodePng has to appear in each message, whatever the reason for the
      // refusal.
      EXPECT_NE(std::string(e.what()).find("m.png"), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(ReadPngFile((TempDir() / "missing.png").string()), PngError);
  // A bundle texture that is not a PNG has no pixels and says why.
  Texture2D bad("t.png", "nope");
  // Unlike DecodePng, the texture does not throw: it stays empty and keeps the message for
  // DecodeError.
  EXPECT_TRUE(bad.Pixels().Empty());
  EXPECT_NE(bad.DecodeError().find("t.png"), std::string::npos);
}

TEST(Rasterizer, QuadBlendsEveryPixelOnceAndRowsRunUp) {
  // Two triangles sharing a diagonal through pixel centres: a half-transparent
  // colour must land exactly once on each pixel (no seam, no double blend).
  Image img(8, 8, Color32(0, 0, 0, 255));
  Rasterizer r(img);
  VertexHelper vh;
  const Color32 half(255, 255, 255, 128);
  // Covers the whole 8 x 8 image. The shared diagonal runs from corner to corner through centres
  // such as (0.5, 0.5), where both triangles could claim the pixel.
  UIVertex q[4] = {V({0, 0, 0}, half), V({0, 8, 0}, half), V({8, 8, 0}, half), V({8, 0, 0}, half)};
  vh.AddUIVertexQuad(q);
  r.DrawMesh(vh, Matrix4x4::identity, ColorShader{});
  // White at alpha 128 over black gives 128. A pixel blended twice would come to about 192, and
  // one missed at the seam would stay 0.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(img.Pixel(x, y), Color32(128, 128, 128, 255)) << x << "," << y;

  // y up: a rectangle at the bottom fills the last rows of the image.
  Image tall(2, 4, Color32(0, 0, 0, 0));
  Rasterizer t(tall);
  t.FillRect(Rect(0, 0, 2, 1), Color(1, 0, 0, 1));
  EXPECT_EQ(tall.Pixel(0, 3), Color32(255, 0, 0, 255));
  EXPECT_EQ(tall.Pixel(0, 2), Color32(0, 0, 0, 0));
}

TEST(Rasterizer, TexturedTrianglesSampleAndClip) {
  Image tex(2, 2, Color32(0, 0, 255, 255));
  tex.SetPixel(0, 1, Color32(255, 0, 0, 255));  // lower-left texel (rows run down)
  Image img(4, 4, Color32(0, 0, 0, 255));
  Rasterizer r(img);
  // Clip coordinates run upward, so y from 0 to 3 leaves out the highest row, which is row 0 of
  // the image.
  r.SetClip(Rect(0, 0, 4, 3));  // the top row stays untouched
  VertexHelper vh;
  const Color32 white(255, 255, 255, 255);
  UIVertex q[4] = {V({0, 0, 0}, white, {0, 0, 0, 0}), V({0, 1, 0}, white, {0, 1, 0, 0}),
                   V({1, 1, 0}, white, {1, 1, 0, 0}), V({1, 0, 0}, white, {1, 0, 0, 0})};
  vh.AddUIVertexQuad(q);
  // Maps the unit square onto the 4 x 4 image, so each texel of the 2 x 2 texture covers a block
  // of 2 x 2 pixels.
  r.DrawMesh(vh, Rasterizer::RectToPixels(Rect(0, 0, 1, 1), Rect(0, 0, 4, 4)), TextureShader{&tex});
  EXPECT_EQ(img.Pixel(0, 3), Color32(255, 0, 0, 255));  // bottom-left
  // Row 1 lies in the upper half, where both texels are blue.
  EXPECT_EQ(img.Pixel(3, 1), Color32(0, 0, 255, 255));
  EXPECT_EQ(img.Pixel(0, 0), Color32(0, 0, 0, 255)) << "clipped row was drawn";
  // Non-finite or degenerate input draws nothing and does not crash.
  UIVertex bad[4] = {V({NAN, 0, 0}, white), V({0, 1e30f, 0}, white), V({1, 1, 0}, white), V({1, 1, 0}, white)};
  VertexHelper vb;
  vb.AddUIVertexQuad(bad);
  r.DrawMesh(vb, Matrix4x4::identity, ColorShader{});
}

TEST(DrawList, DrawsByLayerThenOrderThenInsertion) {
  Image img(1, 1, Color32(0, 0, 0, 255));
  Rasterizer r(img);
  DrawList list;
  list.AddRect(1, 0, Rect(0, 0, 1, 1), Color(0, 0, 1, 1));   // top layer: drawn last
  list.AddRect(0, 5, Rect(0, 0, 1, 1), Color(0, 1, 0, 1));
  list.AddRect(0, -3, Rect(0, 0, 1, 1), Color(1, 0, 0, 1));
  std::vector<int> seen;
  list.Add(0, 5, [&](Rasterizer&) { seen.push_back(2); });
  list.Add(0, 5, [&](Rasterizer&) { seen.push_back(3); });
  // Records 1 if the pixel is already blue. It shares layer and order with the blue rectangle but
  // was added later, so it must run after it.
  list.Add(1, 0, [&](Rasterizer& rr) { seen.push_back(Color32(rr.Target().Pixel(0, 0)) == Color32(0, 0, 255, 255)); });
  list.Flush(r);
  // The sorted order is red (order -3), green (5), the callbacks 2 and 3, and then layer 1 with
  // blue and its check. The insertion order only decides between equal keys.
  EXPECT_EQ(seen, (std::vector<int>{2, 3, 1}));
  EXPECT_EQ(img.Pixel(0, 0), Color32(0, 0, 255, 255));
  EXPECT_EQ(list.Size(), 0u);
  // A glyph mask blends by coverage, top row first.
  const uint8_t mask[2] = {255, 0};
  r.DrawAlphaMask(mask, 2, 1, 2, 0, 0, Color(1, 1, 1, 1));
  // Full coverage in the mask's first byte replaces the blue with opaque white.
  EXPECT_EQ(img.Pixel(0, 0), Color32(255, 255, 255, 255));
}

// Keeps an engine alive for the tests that create scene objects. Each test gets its own.
class GraphicsScene : public ::testing::Test {
 protected:
  EngineLoop engine;
};

TEST_F(GraphicsScene, TilemapBoundsGrowAndShrink) {
  Tilemap* map = SceneObject::Create("Terrain")->AddComponent<Tilemap>();
  auto grass = std::make_shared<Tile>("grass", Color(0, 1, 0, 1));
  map->SetOrigin(Vector3Int(0, 0, 0));
  map->SetSize(Vector3Int(4, 3, 0));
  map->SetTile({1, 2}, grass);
  map->SetTile({-2, 5}, grass);  // outside: the bounds grow
  // The bounds were x 0 to 4 and y 0 to 3, with exclusive ends. Cell (-2, 5) stretches them to x
  // -2 to 4 and y 0 to 6, hence a size of 6 by 6.
  EXPECT_EQ(map->cellBounds(), (BoundsInt{{-2, 0, 0}, {6, 6, 0}}));
  EXPECT_EQ(map->GetTile({1, 2}), grass.get());
  EXPECT_EQ(map->TileCount(), 2u);
  // Setting a null tile clears the cell.
  map->SetTile({1, 2}, nullptr);
  EXPECT_FALSE(map->HasTile({1, 2}));
  map->SetTile({3, 1}, grass);
  map->CompressBounds();
  // The remaining tiles are (-2, 5) and (3, 1). The tightest box starts at (-2, 1) and spans 6 by
  // 5 cells.
  EXPECT_EQ(map->cellBounds(), (BoundsInt{{-2, 1, 0}, {6, 5, 0}}));
  // The origin stays at (-2, 1), so only x -2 to -1 and y 1 to 2 remain. That drops (-2, 5) as
  // well, which is why the count falls to 0.
  map->SetSize(Vector3Int(2, 2, 0));  // (3, 1) falls outside and is dropped
  EXPECT_EQ(map->TileCount(), 0u);
  map->SetTile({0, 0}, grass);
  map->ClearAllTiles();
  EXPECT_EQ(map->TileCount(), 0u);
  EXPECT_EQ(map->GetTile({0, 0}), nullptr);
}

TEST_F(GraphicsScene, CameraProjectsAndCastsRays) {
  SceneObject* o = SceneObject::Create("Main Camera");
  o->SetTag("MainCamera");
  Camera* cam = o->AddComponent<Camera>();
  Screen::SetSize(200, 100);
  EXPECT_EQ(Camera::main(), cam);
  o->GetTransform()->SetPosition({10, 5, -10});
  cam->orthographic = true;
  cam->orthographicSize = 5;  // 20 x 10 world units on a 2:1 screen
  // The size is half the view's height: 10 units fill 100 pixels, so one unit is 10 pixels. The
  // camera's own x and y land at the centre (100, 50), and z is the distance from the camera, 10.
  EXPECT_TRUE(Approximately(cam->WorldToScreenPoint({10, 5, 0}), Vector3(100, 50, 10)));
  // 10 units left and 5 down from the centre are 100 and 50 pixels, which ends exactly at the
  // corner (0, 0).
  EXPECT_TRUE(Approximately(cam->WorldToScreenPoint({0, 0, 0}), Vector3(0, 0, 10)));
  Ray ray = cam->ScreenPointToRay({200, 100, 0});
  EXPECT_TRUE(Approximately(ray.direction, Vector3(0, 0, 1)));
  // The screen's top right corner is 10 units right and 5 up from the camera at (10, 5). An
  // orthographic ray starts on the near plane, not at the camera.
  EXPECT_TRUE(Approximately(ray.origin, Vector3(20, 10, -10 + cam->nearClipPlane)));

  cam->orthographic = false;
  cam->fieldOfView = 90;
  ray = cam->ScreenPointToRay({100, 50, 0});
  EXPECT_TRUE(Approximately(ray.direction, Vector3(0, 0, 1)));
  // At distance 10 with a 90-degree view the top edge is 10 units up.
  EXPECT_TRUE(Approximately(cam->ScreenToWorldPoint({100, 100, 10}), Vector3(10, 15, 0), 1e-4f));
  ray = cam->ScreenPointToRay({100, 100, 0});
  EXPECT_TRUE(Approximately(ray.direction, Vector3(0, 1, 1).normalized()));
  Object::DestroyImmediate(o);
  EXPECT_EQ(Camera::main(), nullptr);
  ResetProcessState();
}

TEST_F(GraphicsScene, CameraRendersTileLayersIntoItsTexture) {
  SceneObject* grid = SceneObject::Create("Map");
  grid->AddComponent<Grid>();
  SceneObject* layer = SceneObject::Create("Terrain");
  layer->GetTransform()->SetParent(grid->GetTransform());
  Tilemap* map = layer->AddComponent<Tilemap>();
  map->SetTile({0, 0}, std::make_shared<Tile>("red", Color(1, 0, 0, 1)));
  map->SetTile({3, 3}, std::make_shared<Tile>("blue", Color(0, 0, 1, 1)));
  RenderTexture rt(4, 4);
  Camera* cam = SceneObject::Create("Cam")->AddComponent<Camera>();
  cam->orthographic = true;
  // Half the height is 2, so 4 units fill 4 pixels and each cell covers one pixel. Centred on (2,
  // 2), the camera sees exactly the cells 0 to 3 both ways.
  cam->orthographicSize = 2;
  cam->GetTransform()->SetPosition({2, 2, -10});
  cam->backgroundColor = Color(0, 0, 0, 1);
  cam->targetTexture = &rt;
  ASSERT_TRUE(cam->Render());
  EXPECT_EQ(rt.Pixels().Pixel(0, 3), Color32(255, 0, 0, 255));  // cell (0, 0) at the bottom-left
  // Cell (3, 3) is at the top right, which is row 0 because image rows run down. The pixel checked
  // next has no tile and shows the background.
  EXPECT_EQ(rt.Pixels().Pixel(3, 0), Color32(0, 0, 255, 255));
  EXPECT_EQ(rt.Pixels().Pixel(1, 1), Color32(0, 0, 0, 255));
  // The camera holds a plain pointer to the local texture, so it is cleared before rt goes out of
  // scope. Without a target, Render draws nothing and returns false.
  cam->targetTexture = nullptr;
  EXPECT_FALSE(cam->Render());
}

TEST(RenderTexture, TemporariesAreReused) {
  RenderTexture* a = RenderTexture::GetTemporary(512, 512, 16);
  EXPECT_EQ(a->Width(), 512);
  RenderTexture::ReleaseTemporary(a);
  RenderTexture* b = RenderTexture::GetTemporary(512, 512, 16);
  // A released texture of the same size is handed out again, so the pointer is the same.
  EXPECT_EQ(a, b);
  // b is in use at this point, so a second request must get a different texture.
  EXPECT_NE(RenderTexture::GetTemporary(512, 512, 16), b);
  RenderTexture::ReleaseTemporary(b);
  RenderTexture::ReleaseAllTemporary();
  EXPECT_THROW(RenderTexture(0, 4), std::invalid_argument);
}

}  // namespace
}  // namespace corvid
