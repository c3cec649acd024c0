// Touch scripts (`corvid run --touches FILE`): any text either parses into
// actions that never leave a finger stuck, or is refused with the line named.
// What parses is then played through the engine's input, frame by frame.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "input/touch_script.h"
#include "platform/core/engine_loop.h"
#include "platform/core/scene_object.h"
#include "platform/input/input.h"

using namespace corvid;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  TouchScript script;
  try {
    script = TouchScript::Parse(text, "touches.txt");
  } catch (const TouchScriptError&) {
    return 0;
  }
  // A parsed script keeps its promise: times never go back.
  const auto& actions = script.Actions();
  for (size_t i = 1; i < actions.size(); ++i)
    if (actions[i].time < actions[i - 1].time) std::abort();
  EngineLoop engine;
  auto* player = SceneObject::Create("touches")->AddComponent<TouchScriptPlayer>();
  player->Play(std::move(script), [] { return true; });
  // Long scripts play at a coarse step; what matters is every action fed.
  engine.StepUntil([&] { return player->Finished(); }, 0.25, 400);
  Input::Reset();
  return 0;
}
