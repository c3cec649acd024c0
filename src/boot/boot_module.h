#pragma once
// Registers boot's component types (Launcher, Startup, GameRoot, SingleObject,
// PersistAcrossScenes, Delay, DebugReportManager) with the component registry
// and their scene fields. Idempotent; main thread, before the boot scene loads.
namespace corvid {

void InstallBootModule();

}  // namespace corvid
