#pragma once
// The hot-update subsystem's entry into the client: registers the component
// type "DownloadManager" (the launcher adds it by that name) and adds the Lua
// registrar that offers HotUpdate.HotUpdateConfig and DownloadManager to the
// scripts. Idempotent; main thread, before the boot scene loads.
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
//   HotUpdate.UpdateStaging.RolledBack, .RolledBackFrom, .RolledBackTo
// It also fills the launcher's and boot routine's slots of the way back from
// a bad update (UpdateStaging).
namespace corvid {

class LuaBinder;

void InstallHotUpdateModule();

// Registers the hot-update classes with a Lua state (the registrar above).
void RegisterHotUpdateLua(LuaBinder& binder);

}  // namespace corvid
