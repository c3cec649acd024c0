#pragma once
// The hot-update subsystem's entry into the client: registers the component
// types "DownloadManager" (the launcher adds it by that name), "GameUILoading",
// "HotUpdate.HotUpdateUIMessageBox" and "HotUpdate.HotUpdateUIAnnouncement",
// fills boot's loading_* slots with the loading screen, and adds the Lua
// registrar that offers HotUpdate.HotUpdateConfig, DownloadManager and the
// screens to the scripts. Idempotent; main thread, before the boot scene loads.
//
// Scripts see:
//   local cfg = HotUpdate.HotUpdateConfig.Instance
//   cfg.CurVersion, cfg.RemoteVersionArr, cfg.ClientCfgDic (a table), ...
//   cfg:TryGetRemoteStartupCfg("download_patch_dir"), HotUpdate.HotUpdateConfig.CompareVersion(a, b)
//   local dm = DownloadManager.Instance
//   dm:DownloadFile(url, savePath, function(ok, code) end, function(progress) end)
//   dm:CustomUnzipFile(zip, dir, function(ok, err) end)
//   dm:DecompressInCo(zip, dir, function(ok) end, function(progress) end)   -- started on dm
//   dm:GetFileMD5(path) (nil when unreadable), dm:DebugTest()
//   GameUILoading.main, GameUILoading.MainSetTextTips("..."), GameUILoading.StepToEnd()
//   box:ShowBox("提示", "...", {{text = "确定", callback = function() end, isHideOnClick = true}})
//   HotUpdate.UpdateStaging.RolledBack, .RolledBackFrom, .RolledBackTo
// It also fills the launcher's and boot routine's slots of the way back from
// a bad update (UpdateStaging), the script loader's hot-fix slot
// (HotUpdateLua.HotfixLuaFileDic), and, through InstallHotUpdateDebug, the
// component type "HotUpdateProxyDebug" with the launcher's selector slots.
namespace corvid {

class LuaBinder;

void InstallHotUpdateModule();

// Registers the hot-update classes with a Lua state (the registrar above).
void RegisterHotUpdateLua(LuaBinder& binder);

// The update controller, HotUpdate.HotUpdateProxy: its component type, its
// Lua class, and boot's update_start_do_update slot (the slot each time).
void InstallHotUpdateFlow();
void RegisterHotUpdateProxyLua(LuaBinder& binder);

}  // namespace corvid
