/*
 * Runs the map generator and the mini-map on a scene built in code and turns the results into
 * files. GenerateMapFiles reads the NPC list, fills three tile layers, then writes the block file,
 * the NPC file and last the picture, which needs the finished layers and the count of blocked
 * cells. RenderMiniMapFile loads its textures, places the icons, draws the image into memory and
 * then hatches, frames and saves it. RunEngine holds the scene for one call. Bad options and the
 * failures caught here reach the caller as MapToolError, while smaller matters travel back as a
 * note or as warnings.
 */
#include "world/map_tool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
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
#include "world/map_picture.h"
#include "world/mini_map.h"
#include "world/npc_export.h"
#include "world/random_map.h"

namespace corvid {

namespace {

// An engine for the run unless the caller has one; the scene goes with it.
struct RunEngine {
  // Stays null when the caller already runs an engine; the destructor tells the two cases apart by
  // it.
  std::unique_ptr<EngineLoop> own;
  // Root objects only; children are attached to a parent and go with it.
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
    // A borrowed engine lives on after the call, so the objects made for this run have to be taken
    // out of its scene. An owned engine is destroyed with `own` right after this body.
    if (!own)
      for (SceneObject* o : made) Object::DestroyImmediate(o);
  }
};

// Messages the generator logs as errors become the tool's error.
struct ErrorLog {
  LogCapture log;
  void Check(const std::string& what) const {
    // Only the first message is passed on, with `what` in front of it.
    auto errors = log.Texts(LogLevel::Error);
    if (!errors.empty()) throw MapToolError(what + ": " + errors.front());
  }
};

// The comparison is exact, so "Boss" is refused; `where` carries the file and the NPC's index into
// the message.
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
  auto text = ReadWholeFile(path);
  if (!text) throw MapToolError(path + ": " + text.error());
  auto doc = JsonDocument::TryParse(*text);
  if (!doc) throw MapToolError(path + ": " + doc.error());
  JsonView list = doc->Root();
  if (!list.IsArray()) throw MapToolError(path + ": expected an array of NPC objects");
  for (size_t i = 0; i < list.Size(); ++i) {
    const std::string where = path + ": NPC " + std::to_string(i);
    JsonView n = list[i];
    if (!n.IsObject()) throw MapToolError(where + ": expected an object");
    // These three readers share one rule: a missing key gives the fallback, while a value of the
    // wrong type is an error that names the key.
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
    // An NPC without a name is called by its place in the list, so the first one becomes "0".
    SceneObject* o = engine.Make(str("name", std::to_string(i)), holder);
    o->GetTransform()->SetLocalPosition(Vector3(float(num("x", 0)), float(num("y", 0)), 0));
    Npc* npc = o->AddComponent<Npc>();
    npc->npcType = ParseType(str("type", "normal"), where);
    // A null tag counts as no tag and leaves the component's own default.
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
    // Defaults to 1, unlike the ids above, which default to 0.
    npc->exitBossId = integer("exitBossId", 1);
    if (JsonView ts = n.Find("treasures")) {
      if (!ts.IsArray()) throw MapToolError(where + ": \"treasures\" must be an array");
      for (size_t k = 0; k < ts.Size(); ++k) {
        JsonView r = ts[k].Find("reward"), a = ts[k].Find("amount");
        if (!ts[k].IsObject() || (r && !r.IsString()) || (a && !a.IsString()))
          throw MapToolError(where + ": a treasure is {\"reward\": text, \"amount\": text}");
        // A reward or amount that is left out becomes an empty text.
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
      // The middle of pixels 0 to 7 is 3.5. With radius 3.2 the limit is 10.24: pixel (1, 2) has
      // 6.25 + 2.25 = 8.5 and is filled, while (1, 1) has 12.5 and stays clear.
      const float dx = x - 3.5f, dy = y - 3.5f;
      if (dx * dx + dy * dy <= radius * radius) img.SetPixel(x, y, color);
    }
  return std::make_shared<Texture2D>(name, std::move(img));
}

// The generator's colours, shared by its tiles and the picture's legend.
constexpr Color32 kRiver(51, 115, 217, 255), kGrass(115, 191, 77, 255), kEarth(158, 122, 77, 255);
constexpr Color32 kPlant(20, 100, 35, 255), kRock(120, 120, 125, 255);

// The alpha of the source colour is dropped; tiles are opaque.
Color Of(Color32 c) { return Color(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1); }

std::vector<MapLegendEntry> MapLegend() {
  using K = MapLegendEntry::Kind;
  // The empty braces fill `uv`, which is read for Picture entries only.
  return {{K::Swatch, kRiver, nullptr, {}, "river (blocked)"},
          {K::Swatch, kGrass, nullptr, {}, "grass"},
          {K::Swatch, kEarth, nullptr, {}, "earth"},
          {K::Swatch, Color32(0, 0, 0, 255), nullptr, {}, "no terrain"},
          {K::Swatch, kPlant, nullptr, {}, "plant (a dot on grass)"},
          {K::Swatch, kRock, nullptr, {}, "rock (a dot; blocked)"},
          {K::Hatch, Color32(235, 235, 235, 255), nullptr, {}, "blocked cell: hatched red"}};
}

std::string Label(float v) {
  char buffer[32];
  // %g drops trailing zeros: 64 prints as "64" and 12.5 as "12.5".
  std::snprintf(buffer, sizeof buffer, "%g", double(v));
  return buffer;
}

// The mini-map's legend: each icon with its atlas picture, the map picture's
// terrain as the generator draws it, and the blocked cells when known.
std::vector<MapLegendEntry> MiniMapLegend(const Image& atlas, const MiniMapRenderOptions& o, bool blocked) {
  using K = MapLegendEntry::Kind;
  auto cell = [&](int index) {
    const float n = float(o.iconNum);
    // Cells count along a row first, starting at v = 0. With iconNum 4, index 6 is column 2 of row
    // 1, so the rectangle starts at (0.5, 0.25) and is 0.25 wide and high.
    return Rect(float(index % o.iconNum) / n, float(index / o.iconNum) / n, 1 / n, 1 / n);
  };
  std::vector<MapLegendEntry> legend;
  // The entries keep a pointer to `atlas`, so the atlas image has to outlive the legend.
  legend.push_back({K::Picture, {}, &atlas, cell(o.playerIcon), "the player (atlas cell " + std::to_string(o.playerIcon) + ")"});
  std::vector<int> seen;
  for (const MiniMapIconSpec& s : o.extra) {
    // An atlas cell is listed once however many icons use it, and the player's cell already has
    // its entry.
    if (std::find(seen.begin(), seen.end(), s.index) != seen.end() || s.index == o.playerIcon) continue;
    seen.push_back(s.index);
    legend.push_back({K::Picture, {}, &atlas, cell(s.index), "icon (atlas cell " + std::to_string(s.index) + ")"});
  }
  for (MapLegendEntry& e : MapLegend()) {
    if (e.kind == K::Hatch && !blocked) continue;
    // The prefix tells terrain colours in the map texture from the icons drawn over it.
    if (e.kind != K::Hatch) e.text = "map: " + e.text;
    legend.push_back(e);
  }
  return legend;
}

// A block file as the exporters write it: the two corners, then a row of 0
// and 1 per line from the lowest row up (a comma after the last row too).
struct BlockGrid {
  int left = 0, bottom = 0, columns = 0, rows = 0;
  std::vector<uint8_t> cells;  // rows x columns, lowest row first
  bool Blocked(float x, float y) const {
    // Floor, not a cast, is needed below zero: x = -0.5 with left = -1 is column 0, while a cast
    // would give column 1. Points outside the grid count as free.
    const int c = int(std::floor(x)) - left, r = int(std::floor(y)) - bottom;
    return c >= 0 && r >= 0 && c < columns && r < rows && cells[size_t(r) * size_t(columns) + size_t(c)];
  }
};

BlockGrid ReadBlockFile(const std::string& path) {
  auto text = ReadWholeFile(path);
  if (!text) throw MapToolError(path + ": " + text.error());
  const std::string& t = *text;
  auto pair = [&](const char* key, int& a, int& b) {
    const size_t at = t.find(std::string("\"") + key + "\"");
    if (at == std::string::npos || std::sscanf(t.c_str() + t.find('[', at), "[%d,%d]", &a, &b) != 2)
      throw MapToolError(path + ": not a block file (no \"" + key + "\" : [X,Y])");
  };
  BlockGrid g;
  int right = 0, top = 0;
  // The key is spelled as MapExport::BlockFileText writes it; the two have to change together.
  pair("left_buttom", g.left, g.bottom);
  pair("right_top", right, top);
  // The right top corner is exclusive, so the plain difference is the size: corners -2 and 4 make
  // 6 columns.
  g.columns = right - g.left, g.rows = top - g.bottom;
  if (g.columns < 0 || g.rows < 0 || int64_t(g.columns) * g.rows > int64_t(RandomMap::kMaxSide) * RandomMap::kMaxSide)
    throw MapToolError(path + ": the corners do not make a map of at most 4096 x 4096 cells");
  g.cells.assign(size_t(g.columns) * size_t(g.rows), 0);
  // Finds the bracket that opens the list of rows; the search in the loop starts one character
  // later and so meets row 0. A missing "grids" key leaves npos, which is reported below as too
  // few rows.
  size_t at = t.find('[', t.find("\"grids\""));
  for (int r = 0; r < g.rows; ++r) {
    // Adding 1 to npos would wrap to 0 and search from the start of the file, so npos is passed
    // through.
    at = at == std::string::npos ? at : t.find('[', at + 1);
    if (at == std::string::npos) throw MapToolError(path + ": it has fewer rows than its corners say");
    for (int c = 0; c < g.columns; ++c) {
      // Cells sit two characters apart with no spaces: in "[0,1,1]," cell 2 is 5 characters after
      // the bracket. A row with spaces between its cells is therefore refused.
      const size_t cell = at + 1 + size_t(c) * 2;
      if (cell >= t.size() || (t[cell] != '0' && t[cell] != '1'))
        throw MapToolError(path + ": row " + std::to_string(r) + " is not " + std::to_string(g.columns) + " cells of 0 or 1");
      g.cells[size_t(r) * size_t(g.columns) + size_t(c)] = t[cell] == '1';
    }
  }
  return g;
}

// Reads the NPC list into a holder under `root` and checks that it exports.
NpcExport* ReadNpcList(const std::string& npcs, RunEngine& engine, SceneObject* root) {
  SceneObject* holder = engine.Make("Npcs", root);
  NpcExport* npcExport = holder->AddComponent<NpcExport>();
  ReadNpcs(npcs, holder, engine);
  try {
    // The text is thrown away; the call is a trial run that brings up export errors before any
    // file is written.
    npcExport->NpcJson();
  } catch (const MapExportError& e) {
    throw MapToolError(npcs + ": " + e.what());
  }
  return npcExport;
}

// The generator's settings and tiles from the command's options.
void ConfigureRandomMap(RandomMap& rm, const MapGenerateOptions& o) {
  rm.Width = o.width;
  rm.Height = o.height;
  rm.Seed = o.seed;
  rm.OctaveCount = o.octaves;
  rm.Lacunarity = o.lacunarity;
  rm.Frequency = o.frequency;
  rm.Persistence = o.persistence;
  rm.ObSeed = o.obSeed;
  rm.ObOctaveCount = o.obOctaves;
  rm.ObLacunarity = o.obLacunarity;
  rm.ObFrequency = o.obFrequency;
  rm.ObPersistence = o.obPersistence;
  rm.ThresholdRiver = o.thresholdRiver;
  rm.ThresholdGrass = o.thresholdGrass;
  rm.ThresholdEarth = o.thresholdEarth;
  rm.PlantThreshold = o.plantThreshold;
  rm.GrassRockThreshold = o.grassRockThreshold;
  rm.EarthRockThreshold = o.earthRockThreshold;
  // The picture and the blocked count recognise river cells by this tile's address, so the layer
  // and RiverTile must keep sharing the one object.
  rm.RiverTile = std::make_shared<Tile>("river", Of(kRiver));
  rm.GrassTile = std::make_shared<Tile>("grass", Of(kGrass));
  rm.EarthTile = std::make_shared<Tile>("earth", Of(kEarth));
  rm.PlantTile = std::make_shared<Tile>("plant");
  // The sprite carries the colour here; the clear pixels around the disc let the terrain show
  // through.
  rm.PlantTile->sprite = Blob("plant", kPlant, 3.2f);
  rm.RockTile = std::make_shared<Tile>("rock");
  rm.RockTile->sprite = Blob("rock", kRock, 2.8f);
}

// The map drawn from above into `o.png`, blocked cells hatched and framed
// with its title and legend unless `o.plain`.
void WriteMapPicture(const MapGenerateOptions& o, RunEngine& engine, SceneObject* root, Tilemap* const layers[3],
                     const RandomMap& rm, MapGenerateResult& result) {
  int ppc = o.pixelsPerCell;
  // Aims at about 1024 pixels on the longer side: 64 cells get 16 pixels each, 200 get 5, and 2000
  // would get 0 and are raised to 1. GenerateMapFiles has already refused sides below 1, so the
  // division is defined.
  if (ppc <= 0) ppc = std::clamp(1024 / std::max(o.width, o.height), 1, 16);
  // Multiplied in 64 bits, so that a large pixelsPerCell is caught by the test below and does not
  // wrap.
  const int64_t px = int64_t(o.width) * ppc, py = int64_t(o.height) * ppc;
  if (px > kMaxImageSide || py > kMaxImageSide)
    throw MapToolError("a picture of " + std::to_string(px) + " x " + std::to_string(py) + " pixels is too large");
  RenderTexture target{int(px), int(py)};
  Camera* cam = engine.Make("PictureCamera", root)->AddComponent<Camera>();
  cam->orthographic = true;
  // The orthographic size is half the visible height. With the camera over the middle of the map,
  // the view runs from 0 to the full height, and the target's shape gives the matching width.
  cam->orthographicSize = float(o.height) * 0.5f;
  cam->GetTransform()->SetPosition(Vector3(o.width * 0.5f, o.height * 0.5f, -10));
  cam->backgroundColor = Color(0, 0, 0, 1);
  cam->targetTexture = &target;
  cam->Render();
  Image picture = target.Pixels();
  if (!o.plain) {
    // Rows of the picture run from the top, rows of the map from the bottom.
    HatchBlocked(
        picture,
        [&](int x, int y) {
          // With 16 pixels per cell and 48 rows, picture row 0 falls in map row 47 and picture row
          // 767 in map row 0.
          const Vector3Int c(x / ppc, o.height - 1 - y / ppc, 0);
          const Tile* t = layers[0]->GetTile(c);
          // A cell is blocked by river terrain or by a rock. The count in GenerateMapFiles uses
          // the same test, so a change here belongs there too. The null check keeps an empty cell
          // from matching an unset river tile.
          return (t != nullptr && t == rm.RiverTile.get()) || layers[2]->HasTile(c);
        },
        float(ppc));
    MapFrame frame;
    frame.title = o.name + ": " + std::to_string(o.width) + " x " + std::to_string(o.height) + " cells, " +
                  std::to_string(result.blocked) + " blocked; 1 cell = " + std::to_string(ppc) + " px";
    frame.width = float(o.width), frame.height = float(o.height);
    frame.legend = MapLegend();
    // When the frame would be too large, the bare picture comes back and the reason goes into
    // `result.note`.
    picture = FrameMapPicture(picture, frame, &result.note);
  }
  try {
    WritePngFile(o.png, picture);
  } catch (const PngError& e) {
    throw MapToolError(e.what());
  }
  // Set after the write, so a path in the result means that the file was written.
  result.picture = o.png;
}

}  // namespace

MapGenerateResult GenerateMapFiles(const MapGenerateOptions& o) {
  if (o.width < 1 || o.height < 1 || o.width > RandomMap::kMaxSide || o.height > RandomMap::kMaxSide)
    throw MapToolError("a map of " + std::to_string(o.width) + " x " + std::to_string(o.height) +
                       " cells is outside 1..4096 a side");
  if (!MapExport::IsValidMapName(o.name))
    throw MapToolError("\"" + o.name + "\" cannot name a map file (one plain name is needed)");
  const std::string saved_root = MapExport::Root();
  // The root is shared by all exports, so the guard below puts the old one back on every way out,
  // exceptions included.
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
  // The order matters: index 0 is read as terrain and index 2 as rock further down, and the index
  // is also the sorting order that puts plants and rocks above the ground.
  const char* names[3] = {"Terrain", "Plant", "Rock"};
  for (int i = 0; i < 3; ++i) {
    layers[i] = engine.Make(names[i], gridObject)->AddComponent<Tilemap>();
    layers[i]->sortingOrder = i;
  }
  // NPCs are read and checked first, so that a bad list writes nothing at all.
  NpcExport* npcExport = o.npcs.empty() ? nullptr : ReadNpcList(o.npcs, engine, root);

  auto* rm = gridObject->AddComponent<RandomMap>();
  ConfigureRandomMap(*rm, o);

  MapGenerateResult result;
  {
    ErrorLog errors;
    if (!rm->FillLayers()) errors.Check("generation failed");
    // Checked whatever FillLayers returned, so an error logged during a run that reports success
    // stops the export as well.
    errors.Check("generation failed");
  }
  // Check that the files can be named before the first is written.
  result.blockFile = MapExport::BlockFilePath(rm->MapName());
  {
    ErrorLog errors;
    if (rm->GenerateBlock().empty()) {
      // Throws with the logged reason if there is one; the line after it covers a failure that
      // logged nothing.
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
    // The walk goes over terrain tiles, so a river cell that also holds a rock counts once.
    if (&t == rm->RiverTile.get() || layers[2]->HasTile(c)) ++result.blocked;
  });

  // Comes after the count, because the picture's title prints it.
  if (!o.png.empty()) WriteMapPicture(o, engine, root, layers, *rm, result);
  return result;
}

namespace {

// The mini-map's picture with blocked cells hatched (icons left whole) and
// framed with what it shows and a legend; a note of the frame goes to `warnings`.
void FrameMiniMap(Image& out, const MiniMapRenderOptions& o, MiniMap& map, const std::optional<BlockGrid>& blocks,
                  Vector2 size, float view, const std::string& bounds, const Texture2D& atlas,
                  std::vector<std::string>& warnings) {
  // The world rectangle the picture shows.
  const Vector2 lb = o.whole ? Vector2(0, 0) : map.imgMapLB();
  const float shownW = o.whole ? size.x : view, shownH = o.whole ? size.y : map.uiMapToRealHeight();
  if (blocks) {
    // Icons stay whole: their quads are left out of the hatching.
    std::vector<Rect> icons;
    for (const auto& [key, data] : map.iconDataDict) {
      if (!data.Icon) continue;
      const MiniMapImage::Icon* icon = data.Icon.get();
      // Icon corners are fractions of the image counted from the bottom. For a picture 200 high,
      // RTPos.y = 0.75 puts the rectangle's top at pixel row 50.
      icons.push_back(Rect(icon->LBPos.x * o.width, (1 - icon->RTPos.y) * o.height,
                           (icon->RTPos.x - icon->LBPos.x) * o.width, (icon->RTPos.y - icon->LBPos.y) * o.height));
    }
    HatchBlocked(
        out,
        [&](int x, int y) {
          // Samples the middle of the pixel. For a picture 200 wide that shows 50 units from x =
          // 10, pixel 100 is at 10 + 100.5 / 200 * 50 = 35.125. The y fraction is turned over
          // because rows run downward.
          return blocks->Blocked(lb.x + (float(x) + 0.5f) / float(o.width) * shownW,
                                 lb.y + (1 - (float(y) + 0.5f) / float(o.height)) * shownH);
        },
        float(o.width) / shownW,
        [&](int x, int y) {
          for (const Rect& q : icons)
            if (float(x) >= q.x && float(x) < q.x + q.width && float(y) >= q.y && float(y) < q.y + q.height)
              return true;
          return false;
        });
  }
  MapFrame frame;
  frame.title = std::string(o.whole ? "the whole map" : "radar") + ": " + Label(shownW) + " x " + Label(shownH) +
                " units of a " + bounds + " map";
  frame.left = lb.x, frame.bottom = lb.y, frame.width = shownW, frame.height = shownH;
  frame.unit = "units";
  frame.legend = MiniMapLegend(atlas.Pixels(), o, blocks.has_value());
  std::string note;
  // Replaces the picture by the larger framed one, so hatching, which works in the bare picture's
  // pixels, has to be finished by now.
  out = FrameMapPicture(out, frame, &note);
  if (!note.empty()) warnings.push_back(note);
}

}  // namespace

Image RenderMiniMapFile(const MiniMapRenderOptions& o, std::vector<std::string>* warningsOut) {
  std::vector<std::string> warnings;
  if (o.width < 1 || o.height < 1 || o.width > 4096 || o.height > 4096)
    throw MapToolError("a mini-map of " + std::to_string(o.width) + " x " + std::to_string(o.height) +
                       " pixels is outside 1..4096 a side");
  // The lower limit also keeps the atlas divisions in MiniMapLegend away from zero.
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
  // The indices are checked before the scene is built; with iconNum 4 they run from 0 to 15.
  checkIndex(o.playerIcon);
  for (const MiniMapIconSpec& s : o.extra) checkIndex(s.index);
  // Both sides have to be positive to count; otherwise one texture pixel stands for one unit.
  const Vector2 size = o.mapSize.x > 0 && o.mapSize.y > 0 ? o.mapSize
                                                          : Vector2(float(mapTexture->Width()), float(mapTexture->Height()));
  // By default the radar shows a quarter of the map's width: 64 units of 256.
  const float view = o.view > 0 ? o.view : size.x / 4;
  std::optional<BlockGrid> blocks;
  // Read before any drawing, so a bad block file ends the call with no picture written.
  if (!o.blocks.empty()) blocks = ReadBlockFile(o.blocks);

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
  // Passed as a raw pointer. The owning shared_ptr is declared ahead of `engine`, so the texture
  // is still there while the scene is taken down.
  map->SetMapTexture(mapTexture.get());
  map->SetPlayerPos(Vector3(o.player.x, o.player.y, 0));
  map->UpdateMapUV();
  // Scale 1 and offset 0 lay the full texture over the image.
  if (o.whole) image->material->SetVector("_MainTex_ST", Vector4(1, 1, 0, 0));
  // The default is a twentieth of the shown width: 3.2 units for a view of 64.
  const float iconSize = o.iconSize > 0 ? o.iconSize : (o.whole ? size.x : view) / 20;
  map->UpdateIcon("player", Vector3(o.player.x, o.player.y, 0), iconSize, o.playerIcon, Vector3(0, 1, 0));
  for (size_t i = 0; i < o.extra.size(); ++i) {
    const MiniMapIconSpec& s = o.extra[i];
    // The running number makes each key distinct, so two icons with the same atlas cell stay
    // separate.
    map->UpdateIcon("icon" + std::to_string(i), Vector3(s.pos.x, s.pos.y, 0), s.size > 0 ? s.size : iconSize, s.index,
                    Vector3(0, 1, 0));
  }
  map->SetDirty();
  // No frame is run here, so the geometry is rebuilt by hand before the draw.
  image->UpdateGeometry();
  Image out(o.width, o.height, Color32(0, 0, 0, 0));
  Rasterizer r(out);
  image->Draw(r, Rect(0, 0, float(o.width), float(o.height)));

  // A unit outside the map is drawn nowhere: say so.
  auto outside = [&](Vector2 p) { return !(p.x >= 0 && p.y >= 0 && p.x <= size.x && p.y <= size.y); };
  auto where = [](Vector2 p) { return Label(p.x) + "," + Label(p.y); };
  const std::string bounds = Label(size.x) + " x " + Label(size.y);
  if (outside(o.player)) warnings.push_back("the player at " + where(o.player) + " is outside the " + bounds + " map");
  for (const MiniMapIconSpec& s : o.extra)
    if (outside(s.pos))
      warnings.push_back("the icon at " + where(s.pos) + " (cell " + std::to_string(s.index) + ") is outside the " +
                         bounds + " map");

  if (!o.plain) FrameMiniMap(out, o, *map, blocks, size, view, bounds, *atlas, warnings);
  if (!o.out.empty()) {
    try {
      // Saving is optional; the image is returned with or without an output path.
      WritePngFile(o.out, out);
    } catch (const PngError& e) {
      throw MapToolError(e.what());
    }
  }
  // Replaces the caller's list, and only on success: a call that throws leaves it as it was.
  if (warningsOut) *warningsOut = warnings;
  return out;
}

}  // namespace corvid
