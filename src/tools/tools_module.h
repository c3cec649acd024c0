#pragma once
// Registers the developer tools' component types (DebugObject,
// DebugPostProcessing, Bloom). Idempotent; main thread.
namespace corvid {

void InstallToolsModule();

}  // namespace corvid
