/*
 * Fills the component registry with boot's types, pairing each type and field name with its C++
 * class or member pointer.
 */
#include "boot/boot_module.h"

#include "boot/debug_report_manager.h"
#include "boot/delay.h"
#include "boot/game_root.h"
#include "boot/launcher.h"
#include "boot/single_object.h"
#include "boot/startup.h"
#include "platform/core/component_registry.h"

namespace corvid {

void InstallBootModule() {
  auto& registry = ComponentRegistry::Instance();
  // The quoted names are the registry's keys and are independent of the C++ identifiers: renaming
  // a member changes the pointer expression but not the key that data refers to.
  registry.Register<Launcher>("Launcher").Field("StartUp", &Launcher::StartUp);
  registry.Register<Startup>("Startup")
      .Field("useResAssetbundle", &Startup::useResAssetbundle)
      .Field("useLuaAssetbundle", &Startup::useLuaAssetbundle)
      .Field("bootPrefab", &Startup::bootPrefab)
      .Field("bootLua", &Startup::bootLua)
      .Field("debugMode", &Startup::debugMode);
  registry.Register<GameRoot>("GameRoot")
      .Field("canvas2D", &GameRoot::canvas2D)
      .Field("canvas3D", &GameRoot::canvas3D)
      .Field("camera2D", &GameRoot::camera2D)
      .Field("camera3D", &GameRoot::camera3D);
  registry.Register<SingleObject>("SingleObject").Field("id", &SingleObject::id);
  // This type and Delay are registered by name alone, with no fields to fill from data.
  registry.Register<PersistAcrossScenes>("PersistAcrossScenes");
  registry.Register<Delay>("Delay");
  registry.Register<DebugReportManager>("DebugReportManager")
      .Field("AppIdForIos", &DebugReportManager::AppIdForIos)
      .Field("AppIdForAndroid", &DebugReportManager::AppIdForAndroid);
}

}  // namespace corvid
