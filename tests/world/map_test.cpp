// Map tools: block files of generated and hand-made maps, NPC files, the
// noise generation and its bad input, and the pooled cell markers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "platform/core/engine_loop.h"
#include "platform/core/file_util.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/render/sprite_renderer.h"
#include "platform/render/tilemap.h"
#include "world/grid_tilemap.h"
#include "world/map_export.h"
#include "world/npc_export.h"
#include "world/random_map.h"
#include "world/rect_grids.h"
#include "world/world_module.h"

namespace corvid {
namespace {

namespace fs = std::filesystem;

// SetParent is what ties the new object to `parent`; every layer and NPC built here hangs below
// its map root through this call.
SceneObject* Child(SceneObject* parent, const std::string& name) {
  SceneObject* o = SceneObject::Create(name);
  o->GetTransform()->SetParent(parent->GetTransform());
  return o;
}

// Each test gets a fresh engine and an empty export directory. The exporters take their output
// root from static state in MapExport, not from an argument, so the fixture has to set it before a
// test runs and replace it afterwards.
class MapTools : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time apart. Tests within one
    // process share the path, which is why it is emptied first.
    root = fs::temp_directory_path() / ("corvid_maps_" + std::to_string(::getpid()));
    fs::remove_all(root);
    // The directory is deleted but not created again here, so the tests also rely on the export to
    // make its own `map` and `npc` folders.
    MapExport::SetRoot(root.string());
  }
  void TearDown() override {
    // The root outlives the fixture, so it is replaced here to keep this directory's path from
    // leaking into later tests.
    MapExport::SetRoot("");
    fs::remove_all(root);
  }
  // An unreadable file gives a marker text instead of an exception, so a failed comparison shows
  // the cause. Two missing files would compare equal, so comparing two reads needs a separate
  // check that the file was written.
  std::string Read(const fs::path& p) { return ReadWholeFile(p.string()).value_or("<missing>"); }

  // A map root named `name` holding a grid with RandomMap and the three layers.
  RandomMap* NewRandomMap(const std::string& name, bool with_rock = true) {
    SceneObject* map = SceneObject::Create(name);
    SceneObject* grid = Child(map, "Grid");
    for (const char* layer : {"Terrain", "Plant", "Rock"}) {
      // `layer` is a C string, so it is wrapped in std::string to compare the text and not the
      // pointers.
      if (std::string(layer) == "Rock" && !with_rock) continue;
      Child(grid, layer)->AddComponent<Tilemap>();
    }
    // The component sits on the grid, one level below the root, yet the written file carries the
    // root's name, as in Tiny.json.
    auto* rm = grid->AddComponent<RandomMap>();
    // Tests recognise a tile by its address, so each kind needs its own Tile object.
    rm->EarthTile = std::make_shared<Tile>("earth");
    rm->RiverTile = std::make_shared<Tile>("river");
    rm->GrassTile = std::make_shared<Tile>("grass");
    rm->PlantTile = std::make_shared<Tile>("plant");
    rm->RockTile = std::make_shared<Tile>("rock");
    return rm;
  }

  // As a member it is built before SetUp and destroyed after TearDown, so it spans all the objects
  // a test creates.
  EngineLoop engine;
  fs::path root;
};

TEST_F(MapTools, BlockFileOfAThreeByTwoMapIsTheEightLines) {
  RandomMap* rm = NewRandomMap("Tiny");
  rm->Width = 3;
  rm->Height = 2;
  Tilemap* terrain = rm->GetTransform()->Find("Terrain")->GetSceneObject()->GetComponent<Tilemap>();
  for (int x = 0; x < 3; ++x)
    for (int y = 0; y < 2; ++y) terrain->SetTile({x, y}, rm->GrassTile);
  // This replaces the grass in one cell and makes it the only blocked one. Rows are written from y
  // = 0 and x runs along a row, so (1, 0) becomes the second number of the first row.
  terrain->SetTile({1, 0}, rm->RiverTile);
  LogCapture log;
  // The text is compared byte for byte. `right_top` is one past the last cell, hence [3,2] for
  // cells 0..2 by 0..1.
  EXPECT_EQ(rm->GenerateBlock(), (root / "map" / "Tiny.json").string());
  EXPECT_EQ(Read(root / "map" / "Tiny.json"),
            "{\n"
            "\"left_buttom\" : [0,0],\n"
            "\"right_top\" : [3,2],\n"
            "\"grids\" : [\n"
            "[0,1,0],\n"
            "[0,0,0],\n"
            "]\n"
            "}\n");
  EXPECT_TRUE(log.Contains("生成:Tiny.json"));
}

TEST_F(MapTools, GenerationIsDeterministicAndFillsTheLayers) {
  RandomMap* rm = NewRandomMap("Gen");
  rm->Width = 48;
  rm->Height = 32;
  rm->Seed = 7;
  rm->ObSeed = 3;
  rm->Frequency = 0.08;
  rm->Lacunarity = 2;
  rm->Persistence = 0.5;
  rm->ObFrequency = 0.3;
  rm->ObLacunarity = 2;
  rm->ObPersistence = 0.5;
  rm->OctaveCount = 99;  // clamped to 30
  LogCapture log;
  ASSERT_TRUE(rm->GenerateMap());
  EXPECT_EQ(rm->perlinTerrain.GetOctaveCount(), 30);
  EXPECT_EQ(rm->perlinTerrain.GetNoiseQuality(), noise::QUALITY_FAST);
  const std::string first = Read(root / "map" / "Gen.json");
  auto layer = [&](const char* n) { return rm->GetTransform()->Find(n)->GetSceneObject()->GetComponent<Tilemap>(); };
  EXPECT_EQ(layer("Terrain")->cellBounds(), (BoundsInt{{0, 0, 0}, {48, 32, 0}}));
  // Half of the 1536 cells is 768; the check wants a mostly filled terrain without fixing the
  // exact number.
  EXPECT_GT(layer("Terrain")->TileCount(), 48u * 32u / 2);
  // Every cell that is river or rock is a 1 in the file, and only those.
  std::istringstream lines(first);
  std::string line;
  // Skips the four header lines, up to and including the one that opens `grids`, so the next line
  // read is row y = 0.
  for (int i = 0; i < 4; ++i) std::getline(lines, line);
  for (int y = 0; y < 32; ++y) {
    ASSERT_TRUE(std::getline(lines, line));
    // A row is 48 digits, 47 commas between them, two brackets and a closing comma: 98 characters.
    ASSERT_EQ(line.size(), 48u * 2 + 2) << line;
    for (int x = 0; x < 48; ++x) {
      const bool blocked = layer("Terrain")->GetTile({x, y}) == rm->RiverTile.get() ||
                           layer("Rock")->GetTile({x, y}) == rm->RockTile.get();
      // Digits and commas alternate after the opening bracket, so cell x is at 1 + 2x: x = 0 at
      // index 1, x = 47 at index 95.
      ASSERT_EQ(line[size_t(1 + 2 * x)], blocked ? '1' : '0') << x << "," << y;
    }
  }
  EXPECT_TRUE(log.Contains("清空:Terrain"));
  // The layers still hold the first run's tiles here, so an equal file also shows that old tiles
  // do not affect a new run.
  ASSERT_TRUE(rm->GenerateMap());
  EXPECT_EQ(Read(root / "map" / "Gen.json"), first);
  // Only Seed changes while ObSeed stays 3, so the difference must come from Seed alone.
  rm->Seed = 8;
  ASSERT_TRUE(rm->GenerateMap());
  EXPECT_NE(Read(root / "map" / "Gen.json"), first);
}

TEST_F(MapTools, BadMapsStopWithAMessageAndWriteNothing) {
  LogCapture log;
  RandomMap* rm = NewRandomMap("NoRock", false);
  rm->Width = rm->Height = 64;
  rm->Frequency = 0.2;
  rm->GrassRockThreshold = rm->EarthRockThreshold = -1;  // every grass or earth cell wants a rock
  EXPECT_FALSE(rm->GenerateMap());
  EXPECT_TRUE(log.Contains("no tile layer named \"Rock\""));
  EXPECT_FALSE(fs::exists(root / "map" / "NoRock.json"));

  RandomMap* big = NewRandomMap("Big");
  // Each pair breaks the range on one side only: zero width, a height one past the limit, a
  // negative width. Naming std::pair in the first entry fixes the type for the others.
  for (auto [w, h] : {std::pair{0, 10}, {10, 4097}, {-3, 5}}) {
    big->Width = w;
    big->Height = h;
    // Without this, the message from the previous round would satisfy the check below.
    log.Clear();
    EXPECT_FALSE(big->GenerateMap());
    EXPECT_TRUE(log.Contains("outside 1..4096")) << w << "x" << h;
  }
  EXPECT_FALSE(fs::exists(root / "map" / "Big.json"));

  RandomMap* evil = NewRandomMap("../../escape");
  evil->Width = evil->Height = 4;
  log.Clear();
  EXPECT_FALSE(evil->GenerateMap());
  EXPECT_TRUE(log.Contains("cannot name a map file"));
  // From `root/map`, two steps up lead to the parent of `root`, which is where this name would
  // have put the file.
  EXPECT_FALSE(fs::exists(root.parent_path() / "escape.json"));
}

TEST_F(MapTools, HandMadeMapExportsTheBoxOfAllLayers) {
  SceneObject* map = SceneObject::Create("Hand");
  SceneObject* grid = Child(map, "Grid");
  auto* exporter = grid->AddComponent<GridTilemap>();
  Tilemap* ground = Child(grid, "Ground")->AddComponent<Tilemap>();
  Tilemap* collider = Child(grid, "Collider")->AddComponent<Tilemap>();
  Child(grid, "Empty")->AddComponent<Tilemap>();
  auto tile = std::make_shared<Tile>();
  // Eight ground tiles fill row 2, yet that row is exported as zeros: in this map only the tiles
  // on Collider become 1.
  for (int x = -2; x <= 5; ++x) ground->SetTile({x, 2}, tile);
  collider->SetTile({-2, 1}, tile);
  // With (-2, 1) this sets the height of the box: x from -2 to 5 and y from 1 to 3, written as
  // [-2,1] and [6,4] because the upper corner is exclusive. The layer without tiles adds nothing
  // to it.
  collider->SetTile({5, 3}, tile);
  ground->SetSize({40, 40, 0});  // bounds larger than the tiles shrink on export
  LogCapture log;
  EXPECT_FALSE(exporter->ExportMap().empty());
  EXPECT_TRUE(log.Contains("导出地图: Hand.json"));
  EXPECT_EQ(Read(root / "map" / "Hand.json"),
            "{\n\"left_buttom\" : [-2,1],\n\"right_top\" : [6,4],\n\"grids\" : [\n"
            "[1,0,0,0,0,0,0,0],\n[0,0,0,0,0,0,0,0],\n[0,0,0,0,0,0,0,1],\n]\n}\n");
  // The export changes the tilemaps themselves: the 40 x 40 size set above is gone, and the bounds
  // are now origin plus size of the tiles in use.
  EXPECT_EQ(ground->cellBounds(), (BoundsInt{{-2, 2, 0}, {8, 1, 0}}));
  EXPECT_EQ(collider->cellBounds(), (BoundsInt{{-2, 1, 0}, {8, 3, 0}}));

  // No tiles at all: an empty grid.
  SceneObject* bare = SceneObject::Create("Bare");
  Child(bare, "Grid")->AddComponent<GridTilemap>()->ExportMap();
  EXPECT_EQ(Read(root / "map" / "Bare.json"), "{\n\"left_buttom\" : [0,0],\n\"right_top\" : [0,0],\n\"grids\" : [\n]\n}\n");
}

TEST_F(MapTools, NpcExportWritesTheTypesInOrder) {
  SceneObject* map = SceneObject::Create("Town");
  SceneObject* npcs = Child(map, "Npcs");
  auto* exporter = npcs->AddComponent<NpcExport>();
  // The object's name is an input as well as a label, because numeric names end up as `class_id`.
  auto add = [&](const std::string& name, NpcType type, Vector3 at) {
    SceneObject* o = Child(npcs, name);
    o->GetTransform()->SetLocalPosition(at);
    Npc* npc = o->AddComponent<Npc>();
    npc->npcType = type;
    return npc;
  };
  // The name is no number, which a treasure may have: its `class_id` is 25100 in the file. The
  // position pins rounding of halves to the even neighbour: 2.5 gives 2, -3.5 gives -4, and the
  // boss's -2.5 gives -2.
  Npc* chest = add("abc", NpcType::treasure, {2.5f, -3.5f, 0});
  chest->treasureId = 7;
  chest->treasures = {{"gold", "10"}};
  chest->tag = "t";
  add("1001", NpcType::boss, {-2.5f, 0.49f, 0})->bossId = 3;
  Child(npcs, "Tree");  // no Npc: skipped with an error
  add("x", NpcType::exit, {0, 0, 0});
  // A leading plus sign is accepted, so this becomes `class_id` 42.
  add("+42", NpcType::normal, {1, 1, 0})->talks = {"你好", "bye"};
  LogCapture log;
  ASSERT_FALSE(exporter->ExportNpc().empty());
  EXPECT_TRUE(log.Contains("导出地图(Town)的Npc"));
  EXPECT_TRUE(log.Contains("Tree缺少Npc组件"));
  EXPECT_TRUE(log.Contains("保存：" + (root / "npc" / "npc_Town.json").string()));
  // Entries follow child order, and the skipped Tree leaves no gap. Fields that were not set still
  // appear, such as `exit_boss_id` 1, `challenge_room_id` 0 and a null `tag`.
  const std::string expected = R"([
  {
    "class_id": 25100,
    "pos": {
      "x": 2,
      "y": -4
    },
    "talks": [],
    "type": "treasure",
    "treasure_id": 7,
    "treasures": [
      {
        "reward": "gold",
        "amount": "10"
      }
    ],
    "tag": "t"
  },
  {
    "class_id": 1001,
    "pos": {
      "x": -2,
      "y": 0
    },
    "talks": [],
    "type": "boss",
    "boss_id": 3,
    "challenge_room_id": 0,
    "tag": null
  },
  {
    "class_id": 25400,
    "pos": {
      "x": 0,
      "y": 0
    },
    "talks": [],
    "type": "exit",
    "exit_boss_id": 1,
    "tag": null
  },
  {
    "class_id": 42,
    "pos": {
      "x": 1,
      "y": 1
    },
    "talks": [
      "你好",
      "bye"
    ],
    "type": "normal",
    "tag": null
  }
])";
  EXPECT_EQ(Read(root / "npc" / "npc_Town.json"), expected);

  // A normal NPC without a numeric name, or a type outside the four, writes nothing.
  for (auto [name, type] : {std::pair{std::string("12x"), NpcType::normal}, {std::string("5"), NpcType(9)}}) {
    // Starts each round without earlier output, so the existence check below speaks for this
    // export alone.
    fs::remove_all(root);
    SceneObject* other = SceneObject::Create("Other");
    SceneObject* holder = Child(other, "Npcs");
    auto* ex = holder->AddComponent<NpcExport>();
    Child(holder, name)->AddComponent<Npc>()->npcType = type;
    log.Clear();
    EXPECT_TRUE(ex->ExportNpc().empty());
    EXPECT_TRUE(log.Contains(name)) << log.Texts().back();
    EXPECT_FALSE(fs::exists(root / "npc" / "npc_Other.json"));
    // Both rounds use the name "Other", so the first tree is removed before the second is built.
    Object::DestroyImmediate(other);
  }
}

class Markers : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallWorldModule();
    // The template needs a SpriteRenderer because the colour check reads that component from a
    // marker.
    prefab = ObjectTemplate::FromJson(R"({"name": "Cell", "components": [{"type": "SpriteRenderer"}]})", "cell.json");
  }
  EngineLoop engine;
  std::shared_ptr<ObjectTemplate> prefab;
};

TEST_F(Markers, RoundRangeMakesTheDiamondInOrderAndPoolsMarkers) {
  auto* grids = SceneObject::Create("Range")->AddComponent<RectGrids>();
  grids->gridPrefab = prefab;
  // The range holds the cells with |row| + |col| <= 1, which is 1 + 3 + 1 = 5 markers.
  grids->RoundRange(1);
  std::vector<Vector3> at;
  for (const auto& h : grids->usingGrids) at.push_back(h->GetTransform()->LocalPosition());
  // (row, col) = (-1, 0), (0, -1), (0, 0), (0, 1), (1, 0) at local (col, row).
  EXPECT_EQ(at, (std::vector<Vector3>{{0, -1, 0}, {-1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
  EXPECT_EQ(grids->GetTransform()->ChildCount(), 5u);
  EXPECT_EQ(grids->GetGrid(0, 1), grids->usingGrids[3].Get());
  EXPECT_EQ(grids->GetGrid(2, 2), nullptr);

  // A new range returns the old markers before it takes its own: of the five, one is in use again
  // and four wait in the pool.
  grids->RoundRange(0);
  EXPECT_EQ(grids->usingGrids.size(), 1u);
  EXPECT_EQ(grids->gridPool.size(), 4u);
  EXPECT_EQ(grids->GetTransform()->ChildCount(), 5u) << "markers are reused, not made anew";

  LogCapture log;
  SceneObject* first = grids->AddGrid(3, 4);
  // A cell already in use gives back its marker and logs one error, so no cell gets two markers.
  EXPECT_EQ(grids->AddGrid(3, 4), first);
  EXPECT_EQ(log.Texts(LogLevel::Error).size(), 1u);

  grids->SetColor(Color(1, 0, 0, 1));
  // This marker comes out of the pool after SetColor, so the colour has to reach markers that were
  // not in use at the time of the call.
  SceneObject* reused = grids->AddGrid(5, 5);
  EXPECT_EQ(reused->GetComponent<SpriteRenderer>()->color, Color(1, 0, 0, 1));
  grids->Clear();
  EXPECT_TRUE(grids->usingGrids.empty());
  // Clear switches markers off and does not destroy them, so the pointer can still be used here.
  EXPECT_FALSE(reused->ActiveSelf());
  EXPECT_EQ(RectGrids::GenKey(2, 3), 2 * 65536 + 3);
}

TEST_F(Markers, DamageGridsPlaceRowOnX) {
  auto* hits = SceneObject::Create("Hits")->AddComponent<DamageGrids>();
  hits->gridPrefab = prefab;
  // Here the first argument goes to x, while RectGrids puts its first argument, the row, on y.
  SceneObject* m = hits->newGrid(2, 5);
  EXPECT_EQ(m->GetTransform()->LocalPosition(), Vector3(2, 5, 0));
  hits->Clear();
  EXPECT_FALSE(m->ActiveSelf());
  // The same object comes back for another cell, so cleared markers are reused here too.
  EXPECT_EQ(hits->newGrid(0, 0), m);
}

}  // namespace
}  // namespace corvid
