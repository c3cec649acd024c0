// The scene and object-template JSON form: parse, and instantiate what parses.
// Only SceneFormatError may come out; nothing may crash or leak objects.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/core/component_registry.h"
#include "platform/core/engine_loop.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"

namespace {

// Tries each input twice, as an object template and as a scene, then steps the engine once over
// whatever was created. Probe gives the JSON a component to name, with fields of many kinds,
// including both a handle and a raw pointer to another component.
struct Probe : corvid::Component {
  int count = 0;
  float ratio = 0;
  std::string label;
  std::vector<std::string> names;
  corvid::Vector3 offset;
  corvid::Quaternion turn;
  corvid::Handle<corvid::SceneObject> target;
  Probe* peer = nullptr;
};

void Register() {
  // The static initialiser registers Probe once per process, however many inputs follow.
  static bool done = [] {
    corvid::ComponentRegistry::Instance()
        .Register<Probe>("Probe")
        .Field("count", &Probe::count)
        .Field("ratio", &Probe::ratio)
        .Field("label", &Probe::label)
        .Field("names", &Probe::names)
        .Field("offset", &Probe::offset)
        .Field("turn", &Probe::turn)
        .Field("target", &Probe::target)
        .Field("peer", &Probe::peer);
    return true;
  }();
  (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Register();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  corvid::EngineLoop engine;
  try {
    corvid::ObjectTemplate::FromJson(text, "fuzz.json")->Instantiate();
  } catch (const corvid::SceneFormatError&) {
  }
  // A separate try, so text refused as a template is still tried as a scene.
  try {
    engine.LoadSceneNow(*corvid::Scene::FromJson(text, "fuzz.json"));
  } catch (const corvid::SceneFormatError&) {
  }
  // Runs even after two refusals, and outside any try: an exception thrown here ends the run.
  engine.Step(1.0 / 60.0);
  return 0;
}
