// The mini-map: the radar window at the map's edges, atlas cells, square
// icons on a wide rectangle, the rebuild rules of icons, the mesh's vertex
// streams and its picture; the path line and markers; the map picture camera.
#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include "platform/app/application.h"
#include "platform/core/process_state.h"
#include "platform/render/camera.h"
#include "platform/core/engine_loop.h"
#include "platform/render/image.h"
#include "platform/render/line_renderer.h"
#include "platform/render/rasterizer.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/render/texture2d.h"
#include "platform/render/tilemap.h"
#include "platform/ui/rect_transform.h"
#include "world/mini_map.h"
#include "world/mini_map_screen_shot.h"
#include "world/move_line.h"
#include "world/random_map.h"

namespace corvid {
namespace {

namespace fs = std::filesystem;

// Icon changes travel in steps: UpdateIcon stores a record, SetDirty turns the records into icons
// for the image, UpdateGeometry writes the mesh and Draw paints it. Tests that leave out a step on
// purpose check that nothing shows up early.
class MiniMapTest : public ::testing::Test {
 protected:
  MiniMap* Make(float w, float h) {
    SceneObject* o = SceneObject::Create("MiniMap");
    // The size matters beyond layout, because the rectangle's aspect decides the height of the
    // radar window and the shape of icons in normalised units.
    o->AddComponent<RectTransform>()->sizeDelta = Vector2(w, h);
    image = o->AddComponent<MiniMapImage>();
    map = o->AddComponent<MiniMap>();
    return map;
  }
  EngineLoop engine;
  // Both pointers are null until Make runs, and they refer to components of the scene object,
  // which the fixture does not own.
  MiniMapImage* image = nullptr;
  MiniMap* map = nullptr;
};

TEST_F(MiniMapTest, RadarWindowStopsAtTheMapsEdges) {
  Make(100, 100);
  map->SetMapWidthHeight(100, 80);
  // The window is 40 units wide, and on a square rectangle also 40 high. Its lower left corner is
  // the player minus 20, held within 0..60 in x and 0..40 in y. For the player at (50, 79), y
  // would be 59 and stops at 40.
  map->SetUI2RealScale(40);
  struct Case {
    Vector3 player;
    Vector2 lb;
  } cases[] = {
      {{90, 40, 0}, {60, 20}},  // near the right edge: 60, not 70
      {{50, 40, 0}, {30, 20}},
      {{5, 5, 0}, {0, 0}},
      {{50, 79, 0}, {30, 40}},
  };
  for (const Case& c : cases) {
    map->SetPlayerPos(c.player);
    EXPECT_EQ(map->imgMapLB(), c.lb) << c.player.x << "," << c.player.y;
  }
  // Window size over map size: 40 / 100 and 40 / 80.
  EXPECT_EQ(map->uvScale, Vector2(0.4f, 0.5f));
  // A map narrower than the window puts its left edge at mapWidth - W.
  map->SetMapWidthHeight(30, 80);
  map->SetPlayerPos({15, 40, 0});
  // Centring would give 15 - 20 = -5. The upper limit 30 - 40 = -10 wins over the lower limit 0,
  // so the order of the two limits matters here.
  EXPECT_EQ(map->imgMapLB().x, -10);
  // Scale and offset written to the material.
  map->SetMapWidthHeight(100, 80);
  map->SetUI2RealScale(40);
  map->SetPlayerPos({90, 40, 0});
  map->UpdateMapUV();
  // The first two numbers are the scale, the last two the offset: the corner (60, 20) divided by
  // the map size (100, 80) gives 0.6 and 0.25.
  const Vector4 st = image->material->GetVector("_MainTex_ST");
  EXPECT_TRUE(Approximately(st, Vector4(0.4f, 0.5f, 0.6f, 0.25f))) << st.x << " " << st.y << " " << st.z << " " << st.w;
}

TEST_F(MiniMapTest, IconsTakeTheirAtlasCellAndAreSquareOnAWideRectangle) {
  Make(200, 100);
  map->SetMapWidthHeight(100, 100);
  map->SetUI2RealScale(40);
  map->SetPlayerPos({50, 50, 0});  // window (30, 40) .. (70, 60)
  // IconNum is the number of cells along each side of the atlas. Kind 4 of a 3 x 3 atlas is column
  // 4 % 3 = 1 and row 4 / 3 = 1, the middle cell.
  map->IconNum = 3;
  map->UpdateIcon("hero", {50, 50, 0}, 4, 4, {0, 1, 0});
  map->SetDirty();
  // This reference is kept through the later updates, so the checks below hold only if an update
  // changes the same icon object and does not replace it.
  const MiniMapImage::Icon& icon = *map->iconDataDict["hero"].Icon;
  EXPECT_TRUE(Approximately(icon.UVLeftBottom, Vector2(1 / 3.0f, 1 / 3.0f)));
  EXPECT_TRUE(Approximately(icon.UVWidthLength, Vector2(1 / 3.0f, 1 / 3.0f)));
  EXPECT_TRUE(Approximately(icon.PosCenter, Vector2(0.5f, 0.5f)));
  // r = 4 / 40 / 2 = 0.05 across; twice that in normalised y on a 2:1 rectangle.
  EXPECT_TRUE(Approximately(icon.LBPos, Vector2(0.45f, 0.4f)));
  EXPECT_TRUE(Approximately(icon.RTPos, Vector2(0.55f, 0.6f)));
  // Back in pixels both sides are equal: 0.1 x 200 and 0.2 x 100 are 20.
  EXPECT_FLOAT_EQ((icon.RTPos.x - icon.LBPos.x) * 200, (icon.RTPos.y - icon.LBPos.y) * 100);

  // In this mode the position is taken over the whole map and not over the radar window, so (25,
  // 75) on a 100 x 100 map gives (0.25, 0.75).
  map->Type = MapType::Map;
  map->SetOriginMapCenter({0, 0, 0});
  map->UpdateIcon("hero", {25, 75, 0}, 4, 4, {0, 1, 0});
  map->SetDirty();
  EXPECT_TRUE(Approximately(icon.PosCenter, Vector2(0.25f, 0.75f))) << "the record's icon is reused";
  // A value that is neither of the modes used above puts the icon at the corner (1, 1).
  map->Type = MapType(5);
  map->UpdateIcon("hero", {25, 75, 0}, 4, 4, {0, 1, 0});
  map->SetDirty();
  EXPECT_EQ(icon.PosCenter, Vector2(1, 1));
}

TEST_F(MiniMapTest, MeshFollowsTheRebuildRules) {
  Make(100, 50);
  map->SetMapWidthHeight(100, 100);
  map->SetUI2RealScale(100);
  map->Type = MapType::Map;
  map->UpdateIcon("a", {50, 50, 0}, 10, 0, {});
  image->UpdateGeometry();
  // Four vertices are one quad, the map background.
  EXPECT_EQ(image->Mesh().CurrentVertCount(), 4) << "no SetDirty yet: only the map";

  map->SetDirty();
  map->UpdateIcon("out", {150, 50, 0}, 10, 1, {});  // centre outside: kept, not drawn
  map->SetDirty();
  image->UpdateGeometry();
  // Two quads: the background and "a". The icon outside the map is counted by IconCount but gets
  // no vertices.
  ASSERT_EQ(image->Mesh().CurrentVertCount(), 8);
  EXPECT_EQ(image->IconCount(), 2u);
  auto v = image->Mesh().Vertices();
  // The background: corners (0,0), (0,1), (1,1), (1,0) around the centre, second coordinate zero.
  EXPECT_EQ(v[0].position, Vector3(-50, -25, 0));
  // Vertices run from the lower left corner through upper left and upper right to lower right, so
  // index 2 is the corner opposite index 0.
  EXPECT_EQ(v[2].position, Vector3(50, 25, 0));
  EXPECT_EQ(v[1].uv0, Vector4(0, 1, 0, 0));
  EXPECT_EQ(v[3].uv1, Vector4(0, 0, 0, 0));
  // The icon's LB vertex carries 0.5 + 0.5 × its atlas corner; RT the cell's far corner.
  EXPECT_EQ(v[4].uv1, Vector4(0.5f, 0.5f, 0, 0));
  // The cell is a third of the atlas wide, as IconNum was not set in this test. Icon coordinates
  // are squeezed into 0.5..1, while the background keeps 0 in this stream.
  EXPECT_TRUE(Approximately(v[6].uv1, Vector4(0.5f + 0.5f / 3, 0.5f + 0.5f / 3, 0, 0)));
  // Two triangles for each of the two quads.
  EXPECT_EQ(image->Mesh().CurrentIndexCount(), 12);

  // Removing without a rebuild mark leaves the icon drawn until the next rebuild.
  map->RemoveIcon("a", false);
  // With false the record goes but the image is not marked, so the old eight vertices stay until
  // something else asks for a rebuild.
  EXPECT_FALSE(image->VerticesDirty());
  EXPECT_EQ(image->Mesh().CurrentVertCount(), 8);
  image->UpdateGeometry();
  EXPECT_EQ(image->Mesh().CurrentVertCount(), 4);
  // The mark is set even though no icon has this name.
  map->RemoveIcon("nobody", true);
  EXPECT_TRUE(image->VerticesDirty());

  map->UpdateIcon("b", {10, 10, 0}, 10, 0, {});
  map->SetDirty();
  // Clears the records and the image's own icon list together, with no SetDirty after it.
  map->ClearAllIcons();
  EXPECT_TRUE(map->iconDataDict.empty());
  EXPECT_EQ(image->IconCount(), 0u);
}

TEST_F(MiniMapTest, DrawShowsTheMapThroughItsScaleAndTheIconsFromTheAtlas) {
  Make(64, 64);
  // Map: left half red, right half green. Atlas 2 x 2: lower-left cell blue.
  Image mapPixels(4, 4, Color32(255, 0, 0, 255));
  for (int y = 0; y < 4; ++y)
    for (int x = 2; x < 4; ++x) mapPixels.SetPixel(x, y, Color32(0, 255, 0, 255));
  Image atlasPixels(2, 2, Color32(0, 0, 0, 0));
  // Pixel rows count from the top while atlas coordinates count from the bottom, so (0, 1) is the
  // lower left cell, which is kind 0.
  atlasPixels.SetPixel(0, 1, Color32(0, 0, 255, 255));
  Texture2D mapTexture("map", mapPixels);
  image->sprite = std::make_shared<Sprite>(std::make_shared<Texture2D>("atlas", atlasPixels));
  // The map texture is handed over by address and stays a local of this test, so it lives past the
  // Draw below.
  map->SetMapTexture(&mapTexture);
  map->IconNum = 2;
  map->SetMapWidthHeight(100, 100);
  map->SetUI2RealScale(50);
  // The corner would be 90 - 25 = 65 and stops at 100 - 50 = 50, so the window covers x 50..100,
  // all green.
  map->SetPlayerPos({90, 50, 0});  // the right half of the map
  map->UpdateMapUV();
  // (75, 50) is the centre of the window and so of the 64 pixel picture. The size is 10 / 50 x 64
  // = 12.8 pixels, about 26 to 38, which covers pixel 32 but not row 20.
  map->UpdateIcon("p", {75, 50, 0}, 10, 0, {});
  map->SetDirty();
  image->UpdateGeometry();
  Image out(64, 64, Color32(0, 0, 0, 255));
  Rasterizer r(out);
  image->Draw(r, Rect(0, 0, 64, 64));
  EXPECT_EQ(out.Pixel(2, 2), Color32(0, 255, 0, 255)) << "the radar shows the green half";
  EXPECT_EQ(out.Pixel(32, 32), Color32(0, 0, 255, 255)) << "the icon's cell";
  EXPECT_EQ(out.Pixel(32, 20), Color32(0, 255, 0, 255));
}

TEST_F(MiniMapTest, MoveLineShortensAlongThePath) {
  SceneObject* o = SceneObject::Create("Path");
  LineRenderer* line = o->AddComponent<LineRenderer>();
  auto* move = o->AddComponent<MoveLine>();
  std::vector<Vector3> path{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
  move->SetPath(path);
  EXPECT_EQ(line->positionCount(), 5);
  // 0.6 of the four segments is 2.4, so points 0 to 2 are passed. The line keeps the interpolated
  // position followed by points 3 and 4.
  move->SetMoveValue(0.6f);
  ASSERT_EQ(line->positionCount(), 3);
  EXPECT_EQ(move->curPtNum, 3);
  EXPECT_TRUE(Approximately(line->GetPosition(0), Vector3(2.4f, 0, 0)));
  EXPECT_EQ(line->GetPosition(2), Vector3(4, 0, 0));
  move->SetMoveValue(1.0f);
  // At the end the line still has two positions, the first of them already at the last point.
  ASSERT_EQ(line->positionCount(), 2);
  EXPECT_EQ(line->GetPosition(0), Vector3(4, 0, 0));
  // The 0.001 bias: a product a hair below 1 still gives index 1.
  move->SetPath(path);
  // 0.2499999 x 4 is 0.9999996; with the bias it passes 1, so point 1 counts as reached and four
  // positions remain.
  move->SetMoveValue(0.2499999f);
  EXPECT_EQ(line->positionCount(), 4);
  // Values above 1 are stored as 1.
  move->SetMoveValue(7);
  EXPECT_EQ(move->MoveValue(), 1);
  move->SetPath({{1, 1, 0}});  // one point: nothing to show, no crash
  move->SetMoveValue(0.5f);
  EXPECT_EQ(line->positionCount(), 0);
}

TEST_F(MiniMapTest, MoveLine2DropsMarkersUpToTheNearestPoint) {
  SceneObject* o = SceneObject::Create("Markers");
  auto* move = o->AddComponent<MoveLine2>();
  move->Clear();  // before any path: nothing
  move->pointPrefab = ObjectTemplate::FromJson(R"({"name": "Dot"})", "dot.json");
  std::vector<Vector3> path{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
  move->SetPath(path);
  ASSERT_EQ(move->points.size(), 5u);
  // Because the markers run backwards along the path, those still ahead of the mover are always at
  // the front of the list.
  EXPECT_EQ(move->points[0]->GetTransform()->Position(), Vector3(4, 0, 0)) << "laid from the end";
  EXPECT_EQ(move->points[0]->Name(), "MovePoint");
  // Points 1 and 2 are equally far away and the earlier one is taken. Points 0 and 1 are dropped,
  // which leaves 5 - 2 = 3 markers, for x = 4, 3 and 2.
  move->SetMovePos({1.5f, 0, 0});  // between points 1 and 2: point 1 is the nearest
  EXPECT_EQ(move->curPtNum, 3);
  for (size_t j = 0; j < 5; ++j) EXPECT_EQ(move->points[j]->ActiveSelf(), j < 3) << j;
  EXPECT_EQ(move->points[2]->GetTransform()->Position(), Vector3(2, 0, 0));
  SceneObject* other = SceneObject::Create("Keep");
  other->GetTransform()->SetParent(o->GetTransform());
  move->Clear();
  // Five markers and the "Keep" object make six children.
  EXPECT_EQ(o->GetTransform()->ChildCount(), 6u) << "Clear made fresh markers for the path and kept other children";
  EXPECT_EQ(move->curPtNum, 0);
}

TEST_F(MiniMapTest, ScreenShotCentresItsCameraAndWritesThePicture) {
  const fs::path dir = fs::temp_directory_path() / ("corvid_shot_" + std::to_string(::getpid()));
  // The data path is static state too; ResetProcessState at the end of the test undoes it.
  Application::SetDataPath(dir.string());
  SceneObject* root = SceneObject::Create("Level");
  SceneObject* npcs = SceneObject::Create("Npcs");
  npcs->GetTransform()->SetParent(root->GetTransform());
  SceneObject* grid = SceneObject::Create("Grid");
  grid->GetTransform()->SetParent(root->GetTransform());
  grid->AddComponent<Grid>();
  SceneObject* layer = SceneObject::Create("Terrain");
  layer->GetTransform()->SetParent(grid->GetTransform());
  Tilemap* tiles = layer->AddComponent<Tilemap>();
  // Green grows with x and blue with y, so a pixel's colour tells which cell it shows; (7, 7) is
  // full green and blue.
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 8; ++y) tiles->SetTile({x, y}, std::make_shared<Tile>("t", Color(0, x / 7.0f, y / 7.0f, 1)));
  SceneObject* camObject = SceneObject::Create("Shot");
  camObject->GetTransform()->SetParent(grid->GetTransform());
  Camera* cam = camObject->AddComponent<Camera>();
  cam->orthographic = true;
  auto* shot = camObject->AddComponent<MiniMapScreenShot>();
  shot->Size = 8;
  shot->Margin = 1;
  shot->CenterBounds();
  EXPECT_EQ(camObject->GetTransform()->LocalPosition(), Vector3(4.5f, 4.5f, -10));
  // Half the view height: 8 / 2 plus the margin of 1.
  EXPECT_EQ(cam->orthographicSize, 5);
  // Indexes 0 and 4 choose their own sizes, while 7 and -1 lie outside the choices and fall back
  // to 2048.
  for (auto [index, side] : {std::pair{0, 4096}, {4, 256}, {7, 2048}, {-1, 2048}}) {
    shot->CurrentResolution = index;
    EXPECT_EQ(shot->GetResolution(), Vector2Int(side, side)) << index;
  }
  EXPECT_EQ(shot->SnapshotName(256, 256), "MiniMap--256x256.png");
  EXPECT_EQ(shot->GetFullFolderPath(), dir.string() + "/Content/Art/SnapShots/");
  // The small size keeps the picture quick to write, and the pixel positions checked below count
  // on it.
  shot->CurrentResolution = 4;
  const std::string path = shot->TakeSnapshot();
  // Taking the picture switches off the map's "Npcs" object, and it is still off afterwards.
  EXPECT_FALSE(npcs->ActiveSelf());
  ASSERT_EQ(path, shot->GetFullFolderPath() + "MiniMap--256x256.png");
  Image pic = ReadPngFile(path);
  EXPECT_EQ(pic.width, 256);
  // The view spans -0.5 .. 9.5: cell (7, 7) at the upper right, the margin around it empty.
  EXPECT_EQ(pic.Pixel(205, 50), Color32(0, 255, 255, 255));
  EXPECT_EQ(pic.Pixel(5, 5), Color32::FromColor(cam->backgroundColor));

  // No screenshot component is passed in, so the function has to find the one in the scene by
  // itself.
  PointScreenShotAt(grid);
  EXPECT_EQ(shot->Target.Get(), grid);
  fs::remove_all(dir);
  ResetProcessState();
}

}  // namespace
}  // namespace corvid
