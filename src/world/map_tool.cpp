#include "world/map_tool.h"

#include <algorithm>
#include <memory>

#include "platform/render/camera.h"
#include "platform/core/engine_loop.h"
#include "platform/core/file_util.h"
#include "platform/data/json_document.h"
#include "platform/core/log.h"
#include "platform/render/rasterizer.h"
#include "platform/core/scene_object.h"
#include "platform/render/texture2d.h"
#include "platform/render/tilemap.h"
#include "platform/ui/rect_transform.h"
#include "world/map_export.h"
#include "world/mini_map.h"
#include "world/npc_export.h"
#include "world/random_map.h"

namespace corvid {

namespace {

// An engine for the run unless the caller has one; the scene goes with it.
struct RunEngine {
  std::unique_ptr<EngineLoop> own;
  std::vector<SceneObject*> made;
  RunEngine() {
    if (!EngineLoop::Current()) own = std::make_unique<EngineLoop>();
  }
  SceneObject* Make(const std::string& name, SceneObject* parent = nullptr) {
    SceneObject* o = SceneObject::Create(name);
    if (parent) o->GetTransform()->SetParent(parent->GetTransform());
    else made.push_back(o);
    return o;
  }
  ~RunEngine() {
    if (!own)
      for (SceneObject* o : made) Object::DestroyImmediate(o);
  }
};

// Messages the generator logs as errors become the tool's error.
struct ErrorLog {
  LogCapture log;
  void Check(const std::string& what) const {
    auto errors = log.Texts(LogLevel::Error);
    if (!errors.empty()) throw MapToolError(what + ": " + errors.front());
  }
};

NpcType ParseType(std::string_view type, const std::string& where) {
  if (type == "normal") return NpcType::normal;
  if (type == "boss") return NpcType::boss;
  if (type == "treasure") return NpcType::treasure;
  if (type == "exit") return NpcType::exit;
  throw MapToolError(where + ": unknown NPC type \"" + std::string(type) + "\" (normal, boss, treasure, exit)");
}

// [{"name": "1001", "type": "boss", "x": 3, "y": 4, "talks": [...], "tag": "...",
//   "bossId": 1, "roomId": 2, "treasureId": 3, "treasures": [{"reward": "", "amount": ""}], "exitBossId": 1}]
void ReadNpcs(const std::string& path, SceneObject* holder, RunEngine& engine) {
  std::string error;
  auto text = ReadWholeFile(path, &error);
  if (!text) throw MapToolError(path + ": " + error);
  auto doc = JsonDocument::TryParse(*text, &error);
  if (!doc) throw MapToolError(path + ": " + error);
  JsonView list = doc->Root();
  if (!list.IsArray()) throw MapToolError(path + ": expected an array of NPC objects");
  for (size_t i = 0; i < list.Size(); ++i) {
    const std::string where = path + ": NPC " + std::to_string(i);
    JsonView n = list[i];
    if (!n.IsObject()) throw MapToolError(where + ": expected an object");
    auto str = [&](const char* key, std::string fallback) {
      JsonView v = n.Find(key);
      if (!v) return fallback;
      if (!v.IsString()) throw MapToolError(where + ": \"" + key + "\" must be a string");
      return std::string(v.GetString());
    };
    auto num = [&](const char* key, double fallback) {
      JsonView v = n.Find(key);
      if (!v) return fallback;
      if (!v.IsNumber()) throw MapToolError(where + ": \"" + key + "\" must be a number");
      return v.GetDouble();
    };
    auto integer = [&](const char* key, int fallback) {
      JsonView v = n.Find(key);
      if (!v) return fallback;
      if (!v.IsInt()) throw MapToolError(where + ": \"" + key + "\" must be a whole number");
      return int(v.GetInt());
    };
    SceneObject* o = engine.Make(str("name", std::to_string(i)), holder);
    o->GetTransform()->SetLocalPosition(Vector3(float(num("x", 0)), float(num("y", 0)), 0));
    Npc* npc = o->AddComponent<Npc>();
    npc->npcType = ParseType(str("type", "normal"), where);
    if (JsonView t = n.Find("tag"); t && !t.IsNull()) npc->tag = str("tag", "");
    if (JsonView talks = n.Find("talks")) {
      if (!talks.IsArray()) throw MapToolError(where + ": \"talks\" must be an array of strings");
      for (size_t k = 0; k < talks.Size(); ++k) {
        if (!talks[k].IsString()) throw MapToolError(where + ": \"talks\" must be an array of strings");
        npc->talks.emplace_back(talks[k].GetString());
      }
    }
    npc->bossId = integer("bossId", 0);
    npc->roomId = integer("roomId", 0);
    npc->treasureId = integer("treasureId", 0);
    npc->exitBossId = integer("exitBossId", 1);
    if (JsonView ts = n.Find("treasures")) {
      if (!ts.IsArray()) throw MapToolError(where + ": \"treasures\" must be an array");
      for (size_t k = 0; k < ts.Size(); ++k) {
        JsonView r = ts[k].Find("reward"), a = ts[k].Find("amount");
        if (!ts[k].IsObject() || (r && !r.IsString()) || (a && !a.IsString()))
          throw MapToolError(where + ": a treasure is {\"reward\": text, \"amount\": text}");
        npc->treasures.push_back({r ? std::string(r.GetString()) : "", a ? std::string(a.GetString()) : ""});
      }
    }
  }
}

// A small picture: a disc of `color` in a clear square, for plants and rocks.
std::shared_ptr<Texture2D> Blob(const char* name, Color32 color, float radius) {
  Image img(8, 8, Color32(0, 0, 0, 0));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const float dx = x - 3.5f, dy = y - 3.5f;
      if (dx * dx + dy * dy <= radius * radius) img.SetPixel(x, y, color);
    }
  return std::make_shared<Texture2D>(name, std::move(img));
}

}  // namespace

MapGenerateResult GenerateMapFiles(const MapGenerateOptions& o) {
  if (o.width < 1 || o.height < 1 || o.width > RandomMap::kMaxSide || o.height > RandomMap::kMaxSide)
    throw MapToolError("a map of " + std::to_string(o.width) + " x " + std::to_string(o.height) +
                       " cells is outside 1..4096 a side");
  if (!MapExport::IsValidMapName(o.name))
    throw MapToolError("\"" + o.name + "\" cannot name a map file (one plain name is needed)");
  const std::string saved_root = MapExport::Root();
  MapExport::SetRoot(o.out);
  struct RestoreRoot {
    std::string root;
    ~RestoreRoot() { MapExport::SetRoot(root); }
  } restore{saved_root};

  RunEngine engine;
  SceneObject* root = engine.Make(o.name);
  SceneObject* gridObject = engine.Make("Grid", root);
  gridObject->AddComponent<Grid>();
  Tilemap* layers[3];
  const char* names[3] = {"Terrain", "Plant", "Rock"};
  for (int i = 0; i < 3; ++i) {
    layers[i] = engine.Make(names[i], gridObject)->AddComponent<Tilemap>();
    layers[i]->sortingOrder = i;
  }
  // NPCs are read and checked first, so that a bad list writes nothing at all.
  NpcExport* npcExport = nullptr;
  if (!o.npcs.empty()) {
    SceneObject* holder = engine.Make("Npcs", root);
    npcExport = holder->AddComponent<NpcExport>();
    ReadNpcs(o.npcs, holder, engine);
    try {
      npcExport->NpcJson();
    } catch (const MapExportError& e) {
      throw MapToolError(o.npcs + ": " + e.what());
    }
  }

  auto* rm = gridObject->AddComponent<RandomMap>();
  rm->Width = o.width;
  rm->Height = o.height;
  rm->Seed = o.seed;
  rm->OctaveCount = o.octaves;
  rm->Lacunarity = o.lacunarity;
  rm->Frequency = o.frequency;
  rm->Persistence = o.persistence;
  rm->ObSeed = o.obSeed;
  rm->ObOctaveCount = o.obOctaves;
  rm->ObLacunarity = o.obLacunarity;
  rm->ObFrequency = o.obFrequency;
  rm->ObPersistence = o.obPersistence;
  rm->ThresholdRiver = o.thresholdRiver;
  rm->ThresholdGrass = o.thresholdGrass;
  rm->ThresholdEarth = o.thresholdEarth;
  rm->PlantThreshold = o.plantThreshold;
  rm->GrassRockThreshold = o.grassRockThreshold;
  rm->EarthRockThreshold = o.earthRockThreshold;
  rm->RiverTile = std::make_shared<Tile>("river", Color(0.20f, 0.45f, 0.85f, 1));
  rm->GrassTile = std::make_shared<Tile>("grass", Color(0.45f, 0.75f, 0.30f, 1));
  rm->EarthTile = std::make_shared<Tile>("earth", Color(0.62f, 0.48f, 0.30f, 1));
  rm->PlantTile = std::make_shared<Tile>("plant");
  rm->PlantTile->sprite = Blob("plant", Color32(20, 100, 35, 255), 3.2f);
  rm->RockTile = std::make_shared<Tile>("rock");
  rm->RockTile->sprite = Blob("rock", Color32(120, 120, 125, 255), 2.8f);

  MapGenerateResult result;
  {
    ErrorLog errors;
    if (!rm->FillLayers()) errors.Check("generation failed");
    errors.Check("generation failed");
  }
  // Check that the files can be named before the first is written.
  result.blockFile = MapExport::BlockFilePath(rm->MapName());
  {
    ErrorLog errors;
    if (rm->GenerateBlock().empty()) {
      errors.Check("export failed");
      throw MapToolError("export failed");
    }
  }
  if (npcExport) {
    ErrorLog errors;
    result.npcFile = npcExport->ExportNpc();
    if (result.npcFile.empty()) errors.Check("NPC export failed");
  }
  layers[0]->ForEachTile([&](Vector3Int c, const Tile& t) {
    if (&t == rm->RiverTile.get() || layers[2]->HasTile(c)) ++result.blocked;
  });

  if (!o.png.empty()) {
    // Blocked cells get a red dot over whatever they show.
    Tilemap* veil = engine.Make("Blocked", gridObject)->AddComponent<Tilemap>();
    veil->sortingOrder = 3;
    auto red = std::make_shared<Tile>("blocked");
    red->sprite = Blob("blocked", Color32(220, 30, 30, 255), 1.2f);
    layers[0]->ForEachTile([&](Vector3Int c, const Tile& t) {
      if (&t == rm->RiverTile.get() || layers[2]->HasTile(c)) veil->SetTile(c, red);
    });
    int ppc = o.pixelsPerCell;
    if (ppc <= 0) ppc = std::clamp(1024 / std::max(o.width, o.height), 1, 16);
    const int64_t px = int64_t(o.width) * ppc, py = int64_t(o.height) * ppc;
    if (px > kMaxImageSide || py > kMaxImageSide)
      throw MapToolError("a picture of " + std::to_string(px) + " x " + std::to_string(py) + " pixels is too large");
    RenderTexture target{int(px), int(py)};
    Camera* cam = engine.Make("PictureCamera", root)->AddComponent<Camera>();
    cam->orthographic = true;
    cam->orthographicSize = float(o.height) * 0.5f;
    cam->GetTransform()->SetPosition(Vector3(o.width * 0.5f, o.height * 0.5f, -10));
    cam->backgroundColor = Color(0, 0, 0, 1);
    cam->targetTexture = &target;
    cam->Render();
    try {
      WritePngFile(o.png, target.Pixels());
    } catch (const PngError& e) {
      throw MapToolError(e.what());
    }
    result.picture = o.png;
  }
  return result;
}

Image RenderMiniMapFile(const MiniMapRenderOptions& o) {
  if (o.width < 1 || o.height < 1 || o.width > 4096 || o.height > 4096)
    throw MapToolError("a mini-map of " + std::to_string(o.width) + " x " + std::to_string(o.height) +
                       " pixels is outside 1..4096 a side");
  if (o.iconNum < 1 || o.iconNum > 64) throw MapToolError("--icon-num must be from 1 to 64");
  std::shared_ptr<Texture2D> mapTexture, atlas;
  try {
    mapTexture = Texture2D::LoadFromFile(o.map);
    atlas = Texture2D::LoadFromFile(o.icons);
  } catch (const PngError& e) {
    throw MapToolError(e.what());
  }
  const int cells = o.iconNum * o.iconNum;
  auto checkIndex = [&](int index) {
    if (index < 0 || index >= cells)
      throw MapToolError("icon index " + std::to_string(index) + " is past the atlas of " + std::to_string(o.iconNum) +
                         " x " + std::to_string(o.iconNum) + " cells (0.." + std::to_string(cells - 1) + ")");
  };
  checkIndex(o.playerIcon);
  for (const MiniMapIconSpec& s : o.extra) checkIndex(s.index);
  const Vector2 size = o.mapSize.x > 0 && o.mapSize.y > 0 ? o.mapSize
                                                          : Vector2(float(mapTexture->Width()), float(mapTexture->Height()));
  const float view = o.view > 0 ? o.view : size.x / 4;

  RunEngine engine;
  SceneObject* obj = engine.Make("MiniMap");
  obj->AddComponent<RectTransform>()->sizeDelta = Vector2(float(o.width), float(o.height));
  MiniMapImage* image = obj->AddComponent<MiniMapImage>();
  image->sprite = std::make_shared<Sprite>(atlas);
  MiniMap* map = obj->AddComponent<MiniMap>();
  map->IconNum = o.iconNum;
  map->Type = o.whole ? MapType::Map : MapType::Radar;
  map->SetMapWidthHeight(size.x, size.y);
  // The whole map shows every unit of it; the radar its window.
  map->SetUI2RealScale(o.whole ? size.x : view);
  map->SetOriginMapCenter(Vector3::zero);
  map->SetMapTexture(mapTexture.get());
  map->SetPlayerPos(Vector3(o.player.x, o.player.y, 0));
  map->UpdateMapUV();
  if (o.whole) image->material->SetVector("_MainTex_ST", Vector4(1, 1, 0, 0));
  const float iconSize = o.iconSize > 0 ? o.iconSize : (o.whole ? size.x : view) / 20;
  map->UpdateIcon("player", Vector3(o.player.x, o.player.y, 0), iconSize, o.playerIcon, Vector3(0, 1, 0));
  for (size_t i = 0; i < o.extra.size(); ++i) {
    const MiniMapIconSpec& s = o.extra[i];
    map->UpdateIcon("icon" + std::to_string(i), Vector3(s.pos.x, s.pos.y, 0), s.size > 0 ? s.size : iconSize, s.index,
                    Vector3(0, 1, 0));
  }
  map->SetDirty();
  image->UpdateGeometry();
  Image out(o.width, o.height, Color32(0, 0, 0, 0));
  Rasterizer r(out);
  image->Draw(r, Rect(0, 0, float(o.width), float(o.height)));
  if (!o.out.empty()) {
    try {
      WritePngFile(o.out, out);
    } catch (const PngError& e) {
      throw MapToolError(e.what());
    }
  }
  return out;
}

}  // namespace corvid
