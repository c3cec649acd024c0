#pragma once
// EasyTouch: turns each frame's touches into gesture events for the scripts
// (begin, hold and end of a touch, taps, long taps, drags, and with two
// fingers pinch and twist), sent through Engine.EventSystem as the event name
// and the gesture's EasyTouchEventArgs. Touches that begin on a UI element
// are ignored for their whole life. A static service: boot calls Init in its
// start-up routine, Update every frame after start-up, Shutdown when it ends.
// Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <string_view>

#include "input/processor.h"
#include "input/touch_input.h"
#include "platform/math/vector2.h"

namespace corvid {

class Camera;

class EasyTouch {
 public:
  // Takes the main camera, the touch source (the device's touches on Android
  // and iOS or when touches are fed; the mouse simulation otherwise) and the
  // layer mask of "Ground" and "Model".
  static void Init();
  static void Update();
  static void Shutdown();
  static bool Inited();

  // True when the UI's ray cast at this screen point hits an element that
  // takes pointer input; false when there is no UI.
  static bool RaycastUI(Vector2 position);
  // The scene object whose collider on "Ground" or "Model" lies under the
  // screen point, seen from the main camera; none without a camera or a hit.
  static SceneObject* RaycastObject(Vector2 position);
  // Clamps to 0..screen width and 0..screen height.
  static Vector2 CorrectPosition(Vector2 position);

  // Sends one gesture event to the scripts (and to the recorder, if any).
  static void Send(const char* name, EasyTouchEventArgs& args);

  // Every event sent, for `corvid run --record-touches` and tests; empty: none.
  using Recorder = std::function<void(std::string_view name, const EasyTouchEventArgs& args)>;
  static void SetRecorder(Recorder recorder);

  // Replaces the touch source (tests; the default is chosen by Init).
  static void SetTouchInput(std::unique_ptr<TouchInput> input);
  static int ProcessorCount();
  static bool HasTwoTouchProcessor();
};

}  // namespace corvid
