#pragma once
// The start and stop of Engine::EventSystem for code that sees the engine
// layer's frame-loop class, whose name the design's Engine namespace shares
// until that class is renamed.
namespace corvid {

void InitEventChannel();      // Engine::EventSystem::Init
void ShutdownEventChannel();  // Engine::EventSystem::Shutdown

}  // namespace corvid
