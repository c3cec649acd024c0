/*
 * Makes the world view's components usable from scene files, object templates and Lua.
 * InstallWorldModule points boot's camera hooks at the camera manager, fills the component
 * registry at once, and hands over RegisterWorldLua as a callback that needs a binder. Scenes and
 * scripts reach the same C++ members through two separate tables, so a member added to one is not
 * seen by the other. The Read helpers turn the JSON forms of tiles and templates into shared
 * objects and report bad input through the FieldContext.
 */
#include "world/world_module.h"

#include "boot/service_hooks.h"
#include "platform/core/component_registry.h"
#include "platform/lua/lua_class.h"
#include "platform/lua/lua_registrar.h"
#include "platform/render/sprite_renderer.h"
#include "world/camera_controller.h"
#include "world/camera_manager.h"
#include "world/combat_role.h"
#include "world/grid_tilemap.h"
#include "world/local_debug_explore.h"
#include "world/look_at_main_camera.h"
#include "world/mini_map.h"
#include "world/mini_map_screen_shot.h"
#include "world/move_line.h"
#include "world/npc_export.h"
#include "world/random_map.h"
#include "world/rect_grids.h"
#include "world/preview_camera_ctrl.h"

namespace corvid {

namespace {

// A tile in the scene form: {"name": "river", "color": [r, g, b, a]}.
void ReadTile(std::shared_ptr<Tile>& tile, JsonView v, FieldContext& ctx) {
  // Null is a valid value that clears the field, so it is tested before the object check, which
  // would reject it.
  if (v.IsNull()) return tile.reset();
  // The Find calls below treat v as an object, so this check counts on Fail not returning. The
  // checks in the later readers lean on Fail in the same way.
  if (!v.IsObject()) ctx.Fail("expected {\"name\": ..., \"color\": [r, g, b, a]}");
  std::string name = "Tile";
  Color color(1, 1, 1, 1);
  // Both keys are optional, and the default set above stays when one is absent. {"name": "river"}
  // gives a white tile called river, and {} a white one called Tile.
  if (JsonView n = v.Find("name")) detail::ReadField(name, n, ctx);
  if (JsonView c = v.Find("color")) detail::ReadField(color, c, ctx);
  // A new Tile is made on each read, so two fields with the same JSON hold separate objects, and
  // reading a field again doesn't alter a tile that others still share.
  tile = std::make_shared<Tile>(std::move(name), color);
}

// Taking the member pointer as a template argument gives each tile field its own plain function
// with the signature Custom expects. TileField<&RandomMap::RockTile> writes RockTile and needs no
// captured state.
template <std::shared_ptr<Tile> RandomMap::*M>
void TileField(RandomMap& m, JsonView v, FieldContext& ctx) {
  ReadTile(m.*M, v, ctx);
}

// Shared by the marker and point templates. The result is assigned only after FromJson has
// returned, so a template that fails to parse leaves the old one in place.
void ReadTemplate(std::shared_ptr<ObjectTemplate>& out, JsonView v, FieldContext& ctx) {
  if (v.IsNull()) return out.reset();
  if (!v.IsObject()) ctx.Fail("expected an object of the template form");
  try {
    // The subtree is written back to text and parsed anew as a template. The source and the place
    // within it go along as the template's source name, so an error inside the template can still
    // be traced to the field that holds it.
    out = ObjectTemplate::FromJson(v.ToString(), ctx.source + ":" + ctx.where);
  } catch (const SceneFormatError& e) {
    // Turns a format error in the template into a failure of this field, so it is reported like
    // the other field errors. Exceptions of other types pass through.
    ctx.Fail(e.what());
  }
}

// Ties the type names used in scenes to C++ types, and their keys to members. These strings are
// the file format: a C++ member can be renamed as long as its string stays, while changing a
// string cuts off the scenes that use it. Field binds a member as it is; Custom runs a reader
// where the JSON needs a check, a conversion or a setter.
void RegisterComponents() {
  auto& registry = ComponentRegistry::Instance();
  registry.Register<CameraController>("CameraController")
      .Field("targetGroup", &CameraController::targetGroup)
      .Field("virtualCamera", &CameraController::virtualCamera)
      .Field("freeCamera", &CameraController::freeCamera)
      .Field("mainTarget", &CameraController::mainTarget)
      .Field("cameraTargetRange", &CameraController::cameraTargetRange);
  registry.Register<PressButton>("PressButton");
  registry.Register<LocalDebugExplore>("LocalDebugExplore")
      .Field("playerRigidbody", &LocalDebugExplore::playerRigidbody)
      .Field("moveSpeed", &LocalDebugExplore::moveSpeed)
      .Custom("joystickButtons", [](LocalDebugExplore& e, JsonView v, FieldContext& ctx) {
        if (!v.IsArray()) ctx.Fail("expected an array of paths to buttons");
        // Sized once, before the address of a slot is taken. The callbacks below keep pointers
        // into this vector, so growing it with push_back here could move the elements and leave
        // those pointers dangling. Nothing may resize joystickButtons until the deferred callbacks
        // have run.
        e.joystickButtons.assign(v.Size(), nullptr);
        for (size_t i = 0; i < v.Size(); ++i) {
          if (!v[i].IsString()) ctx.Fail("expected an array of paths to buttons");
          Handle<PressButton>* slot = &e.joystickButtons[i];
          // The button is looked up later by its path, and the slot stays null until then. A path
          // that gives no object leaves it null. The path is copied into a string and the slot
          // pointer by value, because both outlive this loop turn.
          ctx.Defer(std::string(v[i].GetString()), [slot](SceneObject* o) {
            *slot = o ? o->GetComponent<PressButton>() : nullptr;
          });
        }
      });
  registry.Register<CombatRole>("CombatRole")
      .Field("sliderMp", &CombatRole::sliderMp)
      .Field("sliderHp", &CombatRole::sliderHp)
      .Field("spriteFrame", &CombatRole::spriteFrame)
      .Field("spriteSelect", &CombatRole::spriteSelect)
      .Field("textName", &CombatRole::textName)
      .Field("cameraRadius", &CombatRole::cameraRadius)
      .Field("hp", &CombatRole::hp)
      .Field("mp", &CombatRole::mp)
      .Field("hpMax", &CombatRole::hpMax)
      .Field("mpMax", &CombatRole::mpMax)
      .Field("hpView", &CombatRole::hpView)
      .Field("mpView", &CombatRole::mpView)
      .Field("lerpSpeed", &CombatRole::lerpSpeed);
  registry.Register<RandomMap>("RandomMap")
      .Field("Width", &RandomMap::Width)
      .Field("Height", &RandomMap::Height)
      .Field("Seed", &RandomMap::Seed)
      .Field("OctaveCount", &RandomMap::OctaveCount)
      .Field("Lacunarity", &RandomMap::Lacunarity)
      .Field("Frequency", &RandomMap::Frequency)
      .Field("Persistence", &RandomMap::Persistence)
      .Field("ObSeed", &RandomMap::ObSeed)
      .Field("ObOctaveCount", &RandomMap::ObOctaveCount)
      .Field("ObLacunarity", &RandomMap::ObLacunarity)
      .Field("ObFrequency", &RandomMap::ObFrequency)
      .Field("ObPersistence", &RandomMap::ObPersistence)
      .Field("ThresholdRiver", &RandomMap::ThresholdRiver)
      .Field("ThresholdGrass", &RandomMap::ThresholdGrass)
      .Field("ThresholdEarth", &RandomMap::ThresholdEarth)
      .Field("PlantThreshold", &RandomMap::PlantThreshold)
      .Field("GrassRockThreshold", &RandomMap::GrassRockThreshold)
      .Field("EarthRockThreshold", &RandomMap::EarthRockThreshold)
      .Custom("EarthTile", &TileField<&RandomMap::EarthTile>)
      .Custom("RiverTile", &TileField<&RandomMap::RiverTile>)
      .Custom("GrassTile", &TileField<&RandomMap::GrassTile>)
      .Custom("PlantTile", &TileField<&RandomMap::PlantTile>)
      .Custom("RockTile", &TileField<&RandomMap::RockTile>);
  registry.Register<GridTilemap>("GridTilemap");
  registry.Register<NpcExport>("NpcExport");
  registry.Register<Npc>("Npc")
      .Custom("tag", [](Npc& n, JsonView v, FieldContext& ctx) {
        // Null means no tag. Other values are read into a local first, so a failed read leaves the
        // old tag as it was.
        if (v.IsNull()) return n.tag.reset();
        std::string s;
        detail::ReadField(s, v, ctx);
        n.tag = std::move(s);
      })
      .Field("talks", &Npc::talks)
      .Custom("npcType", [](Npc& n, JsonView v, FieldContext& ctx) {
        int t = 0;
        detail::ReadField(t, v, ctx);
        // The range is checked on the int, before the cast, because the cast would also accept a
        // number that has no enumerator: 3 passes as exit, 4 fails. A new kind of NPC needs this
        // bound and the message changed with it.
        if (t < 0 || t > 3) ctx.Fail("unknown NPC type (normal 0, boss 1, treasure 2, exit 3)");
        n.npcType = NpcType(t);
      })
      .Field("bossId", &Npc::bossId)
      .Field("roomId", &Npc::roomId)
      .Custom("treasures", [](Npc& n, JsonView v, FieldContext& ctx) {
        if (!v.IsArray()) ctx.Fail("expected [{\"reward\": ..., \"amount\": ...}]");
        // Cleared so that reading the field again replaces the list instead of adding to it.
        n.treasures.clear();
        for (size_t i = 0; i < v.Size(); ++i) {
          // Declared inside the loop, so an entry without a reward or an amount keeps the struct's
          // default and doesn't inherit the value of the entry before it.
          Treasure t;
          if (JsonView r = v[i].Find("reward")) detail::ReadField(t.reward, r, ctx);
          if (JsonView a = v[i].Find("amount")) detail::ReadField(t.amount, a, ctx);
          n.treasures.push_back(std::move(t));
        }
      })
      .Field("treasureId", &Npc::treasureId)
      .Field("exitBossId", &Npc::exitBossId);
  // Only the colour and the template come from the scene. The pool, the queue of markers in use
  // and the cell map hold handles to live objects and are filled at run time.
  registry.Register<RectGrids>("RectGrids")
      .Field("gridColor", &RectGrids::gridColor)
      .Custom("gridPrefab", [](RectGrids& g, JsonView v, FieldContext& ctx) { ReadTemplate(g.gridPrefab, v, ctx); });
  registry.Register<DamageGrids>("DamageGrids")
      .Custom("gridPrefab", [](DamageGrids& g, JsonView v, FieldContext& ctx) { ReadTemplate(g.gridPrefab, v, ctx); });
  registry.Register<MiniMapImage>("MiniMapImage")
      .Custom("color", [](MiniMapImage& m, JsonView v, FieldContext& ctx) { detail::ReadField(m.color, v, ctx); })
      .Custom("sprite", [](MiniMapImage& m, JsonView v, FieldContext& ctx) {  // the icon atlas
        if (!v.IsString()) ctx.Fail("expected an asset path");
        // The scene holds a path, not a sprite, so the value goes to a setter instead of straight
        // into a member.
        m.SetSpritePath(std::string(v.GetString()));
      });
  registry.Register<MiniMap>("MiniMap")
      .Field("IconNum", &MiniMap::IconNum)
      .Field("Type", &MiniMap::Type)
      .Custom("IconRects", [](MiniMap& m, JsonView v, FieldContext& ctx) {
        // [[x, y, width, height], ...]: the atlas's pixels, one per icon kind.
        if (!v.IsArray()) ctx.Fail("expected an array of [x, y, width, height]");
        m.IconRects.clear();
        for (size_t i = 0; i < v.Size(); ++i) {
          JsonView r = v[i];
          if (!r.IsArray() || r.Size() != 4) ctx.Fail("expected an array of [x, y, width, height]");
          // The four numbers are collected first, so an entry with a bad one adds no half-filled
          // rectangle. [0, 32, 16, 16] becomes x 0, y 32, width 16, height 16. A rectangle's index
          // is its icon kind, so reordering the array changes which picture a kind shows.
          float f[4];
          for (size_t k = 0; k < 4; ++k) {
            if (!r[k].IsNumber()) ctx.Fail("expected an array of [x, y, width, height]");
            f[k] = float(r[k].GetDouble());
          }
          m.IconRects.emplace_back(f[0], f[1], f[2], f[3]);
        }
      });
  registry.Register<MoveLine>("MoveLine");
  registry.Register<MoveLine2>("MoveLine2")
      .Custom("pointPrefab", [](MoveLine2& m, JsonView v, FieldContext& ctx) { ReadTemplate(m.pointPrefab, v, ctx); });
  registry.Register<MiniMapScreenShot>("MiniMapScreenShot")
      .Field("msaa", &MiniMapScreenShot::msaa)
      .Field("Resolutions", &MiniMapScreenShot::Resolutions)
      .Field("CurrentResolution", &MiniMapScreenShot::CurrentResolution)
      .Field("Target", &MiniMapScreenShot::Target)
      .Field("Size", &MiniMapScreenShot::Size)
      .Field("Margin", &MiniMapScreenShot::Margin);
  registry.Register<PreviewCameraCtrl>("PreviewCameraCtrl").Field("MainCamera", &PreviewCameraCtrl::MainCamera);
  registry.Register<LookAtMainCamera>("LookAtMainCamera");
  registry.Register<Rotate>("Rotate").Field("rotateSpeed", &Rotate::rotateSpeed);
  registry.Register<ExploreForge>("ExploreForge").Field("tilemap", &ExploreForge::tilemap);
}

// Adapters for RegisterWorldLua, whose property bindings take a function to read and, where the
// property can be written, one to write.
CameraController* ControllerInstance() { return CameraController::Instance(); }
void SetControllerInstance(CameraController* c) { CameraController::SetInstance(c); }
PreviewCameraCtrl* PreviewInstance() { return PreviewCameraCtrl::Instance(); }
void SetTargetOffset(CameraController& c, Vector3 v) { c.SetTargetOffset(v); }
// Reading gives the stored member, while writing goes through SetTargetOffset, so whatever the
// controller does on a change also happens for scripts.
Vector3 GetTargetOffset(const CameraController& c) { return c.cameraOffsetValue; }
void SetMapTexturePath(MiniMap& m, const std::string& path) { m.SetMapTexture(path); }
// Scripts see the map type as a plain number, and the setter below casts it back to the enum.
int GetMapType(const MiniMap& m) { return int(m.Type); }
void SetMapType(MiniMap& m, int t) { m.Type = MapType(t); }
void MovePos(MoveLine2& m, Vector3 q) { m.SetMovePos(q); }
// MovePos is meant for writing, but the property is bound with a getter too. A script that reads
// it gets zero whatever was last set.
Vector3 NoMovePos(const MoveLine2&) { return Vector3::zero; }

}  // namespace

// Binds the classes, members and functions that scripts can use. The first string is the name on
// the Lua side, so changing it breaks the scripts that use it. The second string of a method lists
// its parameters in call order and has to follow the C++ signature.
void RegisterWorldLua(LuaBinder& b) {
  using Engine::CameraManager;
  b.Class<Vector3Int>("Vector3Int")
      .Constructor<int, int, int>()
      .Field<&Vector3Int::x>("x")
      .Field<&Vector3Int::y>("y")
      .Field<&Vector3Int::z>("z");
  b.Class<Camera>("Camera").Base<Component>();
  b.Class<SpriteRenderer>("SpriteRenderer")
      .Base<Component>()
      .Field<&SpriteRenderer::color>("color")
      .Field<&SpriteRenderer::sortingOrder>("sortingOrder");
  // m_Priority is bound on the base alone; VirtualCamera below names this class as its base and
  // adds no members of its own.
  b.Class<VirtualCameraBase>("VirtualCameraBase").Base<Component>().Field<&VirtualCameraBase::m_Priority>("m_Priority");
  b.Class<VirtualCamera>("VirtualCamera").Base<VirtualCameraBase>();
  // The manager is bound through static functions and properties only, so scripts need no instance
  // of it. The four camera properties have no setter here: scripts change cameras through the
  // functions.
  b.Class<CameraManager>("Engine.CameraManager")
      .Function<&CameraManager::Init>("Init")
      .Function<&CameraManager::Shutdown>("Shutdown")
      .StaticProperty<&CameraManager::MainCamera>("MainCamera")
      .StaticProperty<&CameraManager::UICamera>("UICamera")
      .StaticProperty<&CameraManager::DefaultVirtualCamera>("DefaultVirtualCamera")
      .StaticProperty<&CameraManager::ActiveVirtualCamera>("ActiveVirtualCamera")
      .Function<&CameraManager::RegisterVirtualCamera>("RegisterVirtualCamera", "name, camera")
      .Function<&CameraManager::UnRegisterVirtualCamera>("UnRegisterVirtualCamera", "name")
      .Function<&CameraManager::GetVirtualCamera>("GetVirtualCamera", "name")
      .Function<&CameraManager::SwitchToCamera>("SwitchToCamera", "name, blendStyle, blendTime")
      .Function<&CameraManager::SetCameraNoise>("SetCameraNoise", "name, enable, noiseType, amplitude, frequency");
  // The numbers are bound as raw members, so a script that writes hp changes hp and nothing else.
  // Name is the exception and goes through GetName and SetName.
  b.Class<CombatRole>("CombatRole")
      .Base<Component>()
      .Field<&CombatRole::sliderMp>("sliderMp")
      .Field<&CombatRole::sliderHp>("sliderHp")
      .Field<&CombatRole::spriteFrame>("spriteFrame")
      .Field<&CombatRole::spriteSelect>("spriteSelect")
      .Field<&CombatRole::textName>("textName")
      .Field<&CombatRole::cameraRadius>("cameraRadius")
      .Field<&CombatRole::hp>("hp")
      .Field<&CombatRole::mp>("mp")
      .Field<&CombatRole::hpMax>("hpMax")
      .Field<&CombatRole::mpMax>("mpMax")
      .Field<&CombatRole::hpView>("hpView")
      .Field<&CombatRole::mpView>("mpView")
      .Field<&CombatRole::lerpSpeed>("lerpSpeed")
      .Property<&CombatRole::GetName, &CombatRole::SetName>("Name");
  // Instance can be written as well as read, so a script may replace the current controller.
  // targetGroup is set from the scene and has no script binding here.
  b.Class<CameraController>("CameraController")
      .Base<Component>()
      .StaticProperty<&ControllerInstance, &SetControllerInstance>("Instance")
      .Field<&CameraController::virtualCamera>("virtualCamera")
      .Field<&CameraController::freeCamera>("freeCamera")
      .Field<&CameraController::mainTarget>("mainTarget")
      .Field<&CameraController::cameraTargetRange>("cameraTargetRange")
      .Field<&CameraController::cameraTargets>("cameraTargets")
      .Field<&CameraController::usingTargets>("usingTargets")
      .Property<&GetTargetOffset, &SetTargetOffset>("targetOffset")
      .Method<&CameraController::AddTarget>("AddTarget", "role, forceRefresh")
      .Method<&CameraController::RemoveTarget>("RemoveTarget", "role")
      .Method<&CameraController::Clear>("Clear")
      .Method<&CameraController::inCameraTargetRange>("inCameraTargetRange", "role")
      .Method<&CameraController::SetTargetRadius>("SetTargetRadius", "radius");
  // Instance is bound with a getter only, unlike the one on CameraController.
  b.Class<PreviewCameraCtrl>("PreviewCameraCtrl")
      .Base<Component>()
      .StaticProperty<&PreviewInstance>("Instance")
      .Field<&PreviewCameraCtrl::MainCamera>("MainCamera")
      .Method<&PreviewCameraCtrl::SetTarget>("SetTarget", "target")
      .Method<&PreviewCameraCtrl::GetPreviewRT>("GetPreviewRT");
  b.Enum<MapType>("MapType", {{"Radar", MapType::Radar}, {"Map", MapType::Map}});
  b.Class<MiniMap>("MiniMap")
      .Base<Component>()
      .Field<&MiniMap::IconNum>("IconNum")
      .Property<&GetMapType, &SetMapType>("Type")
      .Method<&SetMapTexturePath>("SetMapTexture", "path")
      .Method<&MiniMap::SetIconAtlas>("SetIconAtlas", "path")
      .Method<&MiniMap::SetIconRect>("SetIconRect", "iconIdx, x, y, width, height")
      .Method<&MiniMap::SetMapWidthHeight>("SetMapWidthHeight", "width, height")
      .Method<&MiniMap::SetUI2RealScale>("SetUI2RealScale", "widthScale")
      .Method<&MiniMap::SetOriginMapCenter>("SetOriginMapCenter", "mapCenter")
      .Method<&MiniMap::SetPlayerPos>("SetPlayerPos", "pos")
      .Method<&MiniMap::UpdateMapUV>("UpdateMapUV")
      .Method<&MiniMap::UpdateIcon>("UpdateIcon", "rid, pos, radius, iconIdx, dir")
      .Method<&MiniMap::RemoveIcon>("RemoveIcon", "rid, isUpdateVertices")
      .Method<&MiniMap::ClearAllIcons>("ClearAllIcons")
      .Method<&MiniMap::SetDirty>("SetDirty");
  b.Class<MoveLine>("MoveLine")
      .Base<Component>()
      .Method<&MoveLine::SetPath>("SetPath", "arr")
      .Property<&MoveLine::MoveValue, &MoveLine::SetMoveValue>("MoveValue");
  b.Class<MoveLine2>("MoveLine2")
      .Base<Component>()
      .Method<&MoveLine2::SetPath>("SetPath", "arr")
      .Method<&MoveLine2::Clear>("Clear")
      .Property<&NoMovePos, &MovePos>("MovePos")
      .Field<&MoveLine2::pointPrefab>("pointPrefab");
  // The pool, the queue and the cell map are not bound, so scripts change the set of markers
  // through these methods alone. RoundRange(1) covers five cells, in the order (-1,0), (0,-1),
  // (0,0), (0,1), (1,0); RoundRange(2) covers thirteen.
  b.Class<RectGrids>("RectGrids")
      .Base<Component>()
      .Field<&RectGrids::gridPrefab>("gridPrefab")
      .Field<&RectGrids::gridColor>("gridColor")
      .Method<&RectGrids::RoundRange>("RoundRange", "range")
      .Method<&RectGrids::AddGrid>("AddGrid", "row, col")
      .Method<&RectGrids::GetGrid>("GetGrid", "row, col")
      .Method<&RectGrids::SetColor>("SetColor", "color")
      .Method<&RectGrids::Clear>("Clear");
  b.Class<ExploreForge>("ExploreForge").Base<Component>().Method<&ExploreForge::ClearForge>("ClearForge", "pos");
}

// The hooks let boot start and stop the cameras through function pointers, without naming the
// world's types. They have to be filled before boot reads them.
void InstallWorldModule() {
  ServiceHooks& hooks = Services();
  hooks.camera_init = &Engine::CameraManager::Init;
  hooks.camera_shutdown = &Engine::CameraManager::Shutdown;
  RegisterComponents();
  // Only the function's address is handed over here. The classes are bound when the registrar is
  // called with a binder.
  AddLuaRegistrar("world", &RegisterWorldLua);
}

}  // namespace corvid
