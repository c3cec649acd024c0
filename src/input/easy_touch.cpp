/*
 * Follows each finger that began off the UI with its own Processor and feeds it that finger's
 * touches every frame. Once two fingers are followed, a TwoProcessor shares the first two
 * processors and runs after them. All of this lives in one static state: Init must fill it before
 * Update does anything, and Shutdown empties it.
 */
#include "input/easy_touch.h"

#include <algorithm>
#include <any>
#include <limits>
#include <utility>
#include <vector>

#include "boot/event_system.h"
#include "input/input_raycast.h"
#include "platform/app/application.h"
#include "platform/core/scene_object.h"

namespace corvid {

namespace {

struct State {
  bool inited = false;
  int mask = 0;
  std::vector<std::pair<int, std::shared_ptr<Processor>>> processors;  // in the order they began
  std::unique_ptr<TwoProcessor> two;
  std::unique_ptr<TouchInput> input;
  EasyTouch::Recorder recorder;
};

State& S() {
  static State state;
  return state;
}

// The result points into the vector, so it is good only until the next insertion or erase.
std::shared_ptr<Processor>* FindProcessor(int finger) {
  for (auto& [id, p] : S().processors)
    if (id == finger) return &p;
  return nullptr;
}

}  // namespace

void EasyTouch::Init() {
  State& s = S();
  s.processors.clear();
  s.processors.reserve(10);
  s.two.reset();
  // A desktop run has no touch screen: the mouse (and Alt) stand in for it,
  // unless a touch source has been fed fingers.
  if (Application::IsMobilePlatform() || Input::touchSupported()) {
    s.input = std::make_unique<MobileInput>();
  } else {
    s.input = std::make_unique<SimulateInput>();
  }
  s.mask = 0;
  // A negative layer number is skipped because it cannot be shifted by; layers 8 and 9 would give
  // the mask 256 + 512 = 768.
  for (const char* layer : {"Ground", "Model"})
    if (const int n = NameToLayer(layer); n >= 0) s.mask |= 1 << n;
  InputRaycast::TakeMainCamera();
  s.inited = true;
}

bool EasyTouch::Inited() { return S().inited; }

void EasyTouch::Update() {
  State& s = S();
  if (!s.inited || !s.input) return;
  const std::span<const Touch> touches = s.input->GetTouches();
  // Nothing below runs without touches, the two-finger step included.
  if (touches.empty()) return;
  for (const Touch& touch : touches) {
    if (touch.phase == TouchPhase::Began) {
      // No processor is made here, so later phases of a finger not already followed find none and
      // have no effect.
      if (RaycastUI(touch.position)) continue;
      // A began touch for a finger still followed (its end never came): the
      // stale gesture gives way to the new one.
      if (auto* stale = FindProcessor(touch.fingerId)) {
        (*stale)->IsDisposed = true;
        std::erase_if(s.processors, [&](auto& e) { return e.first == touch.fingerId; });
      }
      s.processors.emplace_back(touch.fingerId, std::make_shared<Processor>(touch));
    }
    // A touch that has just begun falls through to here, so its new processor gets its first
    // Update in the same frame.
    if (auto* p = FindProcessor(touch.fingerId)) {
      if ((*p)->Update(touch)) {
        (*p)->IsDisposed = true;
        std::erase_if(s.processors, [&](auto& e) { return e.first == touch.fingerId; });
      }
    }
  }
  // The list keeps starting order, so the two oldest fingers form the pair; a third one does not
  // disturb it.
  if (s.processors.size() > 1 && !s.two)
    s.two = std::make_unique<TwoProcessor>(s.processors[0].second, s.processors[1].second);
  if (s.two && s.two->Update()) s.two.reset();
}

// The layer mask and the recorder outlive this call; Init rebuilds the mask but leaves the
// recorder alone.
void EasyTouch::Shutdown() {
  State& s = S();
  InputRaycast::ReleaseMainCamera();
  s.input.reset();
  s.two.reset();
  s.processors.clear();
  s.inited = false;
}

bool EasyTouch::RaycastUI(Vector2 position) { return InputRaycast::HitsUI(position); }

SceneObject* EasyTouch::RaycastObject(Vector2 position) {
  return InputRaycast::PickObject(position, S().mask);
}

Vector2 EasyTouch::CorrectPosition(Vector2 p) {
  return {std::clamp(p.x, 0.0f, static_cast<float>(Screen::width())),
          std::clamp(p.y, 0.0f, static_cast<float>(Screen::height()))};
}

void EasyTouch::Send(const char* name, EasyTouchEventArgs& args) {
  // The recorder runs first, so it reads the values before the event goes out.
  if (S().recorder) S().recorder(name, args);
  Engine::EventSystem::Send(name, std::any(EasyTouchEventArgsRef{&args}));
}

void EasyTouch::SetRecorder(Recorder recorder) { S().recorder = std::move(recorder); }
// Call this after Init, which would otherwise replace the source given here.
void EasyTouch::SetTouchInput(std::unique_ptr<TouchInput> input) { S().input = std::move(input); }
int EasyTouch::ProcessorCount() { return static_cast<int>(S().processors.size()); }
bool EasyTouch::HasTwoTouchProcessor() { return S().two != nullptr; }

}  // namespace corvid
