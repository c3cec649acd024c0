// The world view's classes as scripts see them.
#include <gtest/gtest.h>

#include "platform/render/camera.h"
#include "platform/core/engine_loop.h"
#include "platform/lua/lua_class.h"
#include "platform/platform_components.h"
#include "platform/lua/lua_state.h"
#include "platform/core/scene_object.h"
#include "platform/ui/rect_transform.h"
#include "world/camera_manager.h"
#include "world/mini_map.h"
#include "world/world_module.h"

namespace corvid {
namespace {

// Builds the scene in C++, drives it from a script, then reads the same objects back in C++, which
// shows that the script's writes reached the real components and not copies.
TEST(LuaWorld, ScriptsDriveCamerasAndTheMiniMap) {
  InstallWorldModule();
  EngineLoop engine;
  SceneObject* rig = SceneObject::Create("Rig");
  SceneObject* main = SceneObject::Create("Main");
  main->SetTag("MainCamera");
  main->GetTransform()->SetParent(rig->GetTransform());
  main->AddComponent<Camera>();
  main->AddComponent<CameraBrain>();
  for (const char* name : {"A", "B"}) {
    SceneObject* cam = SceneObject::Create(name);
    cam->GetTransform()->SetParent(rig->GetTransform());
    cam->AddComponent<VirtualCamera>();
  }
  SceneObject* mm = SceneObject::Create("MiniMap");
  mm->AddComponent<RectTransform>()->sizeDelta = Vector2(200, 100);
  mm->AddComponent<MiniMapImage>();
  MiniMap* map = mm->AddComponent<MiniMap>();

  LuaState state;
  LuaBinder binder(state.L());
  RegisterPlatformLuaClasses(binder);
  RegisterWorldLua(binder);
  // A failed assert inside the script raises a Lua error, which makes DoString return false;
  // LastError then tells which line broke.
  ASSERT_TRUE(state.DoString(R"(
    Engine.CameraManager.Init()
    Engine.CameraManager.SwitchToCamera("A", 6, 0.5)
    assert(Engine.CameraManager.GetVirtualCamera("A").m_Priority == 100)
    assert(Engine.CameraManager.GetVirtualCamera("B").m_Priority == 10)
    assert(Engine.CameraManager.ActiveVirtualCamera.gameObject.name == "A")
    local m = SceneObject.Find("MiniMap"):GetComponent("MiniMap")
    m.Type = MapType.Map
    m.IconNum = 4
    m:SetMapWidthHeight(100, 100)
    m:SetUI2RealScale(50)
    m:UpdateIcon("hero", Vector3(50, 50, 0), 5, 5, Vector3(0, 1, 0))
    m:SetDirty()
  )")) << state.LastError();
  EXPECT_EQ(map->Type, MapType::Map);
  EXPECT_EQ(map->IconNum, 4);
  // The count is asserted first because operator[] on the next line would insert an empty entry
  // for a missing key and hide the failure.
  ASSERT_EQ(map->iconDataDict.count("hero"), 1u);
  // No Step runs after the script, so the icon's flag must already be clear when m:SetDirty()
  // returns.
  EXPECT_FALSE(map->iconDataDict["hero"].IsDirty);
  // There is no fixture here to do it, and the registry is static, so it is emptied by hand before
  // the engine goes away.
  Engine::CameraManager::Shutdown();
}

}  // namespace
}  // namespace corvid
