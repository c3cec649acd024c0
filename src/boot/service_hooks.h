#pragma once
// The places in the launch sequence where boot calls services that later
// subsystems build. Boot cannot link against them (they depend on boot), so
// each call is a slot here: empty by default, filled by the subsystem's
// `Install<Name>Module()` (idempotent; apps/corvid calls every one at start,
// tests call the ones they need). Each slot says what boot does while it is
// empty. All slots are called on the main thread only.
//
// Order of the calls (Startup, see startup.h):
//   start:  resource_init, resource_load_object(bootPrefab), camera_init, network_init,
//           [GameThreadQueue.Init, Engine.EventSystem.Init], easytouch_init, pelican_sdk_init,
//           lua_init(root, bootLua) to its end, loading_step_to_end to its end
//   frame:  easytouch_update, [GameThreadQueue.Update], resource_update
//   stop:   easytouch_shutdown, resource_shutdown, [GameThreadQueue.Shutdown,
//           Engine.EventSystem.Shutdown], lua_shutdown, network_shutdown, camera_shutdown
// (bracketed calls are boot's own and need no slot).
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvid {

class Component;
class SceneObject;
class Routine;

struct ServiceHooks {
  // --- ResourceManager (resources) ---
  // Empty: nothing to initialise; no assets can be loaded.
  std::function<void()> resource_init;
  // Loads the object template at `path` and instantiates it; returns the new
  // scene object, or none when it does not load. Empty: nothing loads, and
  // Startup logs that the boot template was not loaded correctly.
  std::function<SceneObject*(const std::string& path)> resource_load_object;
  // Empty: nothing is unloaded.
  std::function<void()> resource_update;
  std::function<void()> resource_shutdown;

  // --- Engine.CameraManager (world) --- Empty: no cameras.
  std::function<void()> camera_init;
  std::function<void()> camera_shutdown;

  // --- Network (network) --- Empty: no sockets.
  std::function<void()> network_init;
  std::function<void()> network_shutdown;

  // --- EasyTouch (input) --- Empty: no gestures.
  std::function<void()> easytouch_init;
  std::function<void()> easytouch_update;
  std::function<void()> easytouch_shutdown;

  // --- PelicanSdk.Instance.Init (sdk) --- Empty: no publisher SDK.
  std::function<void()> pelican_sdk_init;

  // --- LuaManager (lua host) ---
  // The start-up routine of the Lua host, run to its end by Startup.init with
  // the boot component as `root`. Empty: Startup logs a warning that there is
  // no Lua host and goes on without scripts.
  std::function<Routine(Component& root, const std::string& bootLua)> lua_init;
  // Empty: nothing (there is no state to dispose of).
  std::function<void()> lua_shutdown;
  // The script sources that later subsystems own (LuaResLoader reads them):
  // HotUpdateLua.HotfixLuaFileDic looked up by script file name
  // ("Manager/LoginD.lua"). Empty: there are no hot-fixed scripts.
  std::function<std::optional<std::string>(const std::string& fileName)> lua_hotfix_file;
  // The script bundle: ResourceManager.LoadAsset of the text asset at
  // `assetPath` ("Base/Lua64/Manager/LoginD.lua.bytes"), its bytes, then
  // UnloadAsset; none when the request or its asset is missing. Empty: none.
  std::function<std::optional<std::string>(const std::string& assetPath)> lua_bundle_read;
  // ResourceManager.GetLuaFiles(dir): the script asset paths registered under
  // `dir` ("Lua64/Manager"), for LuaUtil.GetLuaFiles. Empty: none.
  std::function<std::vector<std::string>(const std::string& dir)> lua_get_lua_files;

  // --- Network.EnableDebugInfo (network), the script console's "--packet" ---
  // Empty: the console writes that there is no network layer.
  std::function<void(bool enabled)> network_enable_debug_info;

  // --- GameUILoading (update screens) ---
  // Runs the loading bar to 100 % and hides the loading screen. Empty: the
  // step ends at once.
  std::function<Routine()> loading_step_to_end;
  // Shows `text` (already translated) at bar value `value` in 0..1. Empty:
  // the progress goes to the log as "loading {value} {text}".
  std::function<void(const std::string& text, float value)> loading_set_in_co;

  // --- Localisation (ui/i18n) ---
  // I18N_Mgr.Instance is touched so that the language manager exists. Empty: nothing.
  std::function<void()> i18n_mgr_touch;
  // I18N_PreText.Init. Empty: nothing.
  std::function<void()> i18n_pretext_init;
  // I18N_PreText.Translate: keys are the Chinese texts. Empty: the text as it is.
  std::function<std::string(const std::string& text)> i18n_pretext_translate;

  // --- The update controller, Launcher.HotUpd (hotupdate) ---
  // HotUpd.StartDoUpdate(isDebug). Empty: there is no update controller;
  // Launcher.StartHotUpdate logs an error saying so and starts the game.
  std::function<void(bool isDebug)> update_start_do_update;
  // Shows or hides HotUpd.UpdateRoot / HotUpd.DebugRoot. Empty: nothing.
  std::function<void(bool active)> update_set_root_active;
  std::function<void(bool active)> update_set_debug_root_active;
  // HotUpd.InitDebug(). Empty: nothing.
  std::function<void()> update_init_debug;

  // --- The way back from a bad update (hotupdate) ---
  // Called by the launcher after the settings, before it chooses between the
  // update and the game: undoes a patch chain cut short by a kill, or rolls a
  // chain whose start failed back to the previous version. Empty: nothing.
  std::function<void()> update_recover_at_start;
  // Startup.init begins (a start of a new version is counted), and its Lua
  // host step returned (true: `init` returned) or the routine raised (false).
  // Empty: nothing.
  std::function<void()> update_game_starting;
  std::function<void(bool initReturned)> update_game_started;

  // --- The object container of the UI framework (ui) ---
  // GameRoot.GetObject: the object registered under `name` in `container`
  // (an "ObjectContainer" component). Empty: none.
  std::function<SceneObject*(Component& container, std::string_view name)> object_container_get;
};

// The one set of slots of the process.
ServiceHooks& Services();

// The names of the slots that are filled, in the order declared above (tests
// compare what modules fill).
std::vector<std::string> FilledServiceSlots();

// Helpers for boot's own calls: run the slot when it is set.
inline void CallHook(const std::function<void()>& hook) {
  if (hook) hook();
}

// Translates through I18N_PreText, or gives the text back when there is none.
std::string TranslatePreText(const std::string& text);
// GameUILoading.SetLoadingInCo with the text translated, or the log line.
void SetLoadingProgress(const std::string& text, float value);

}  // namespace corvid
