#pragma once
// The argument of every gesture event: one object per gesture, made when the
// gesture starts and mutated in place on each of its frames, so that sending
// an event allocates nothing. Scripts may keep it; it stays valid (the
// gesture's last values) after the gesture ends. Main thread only.
#include <memory>

#include "platform/math/vector2.h"
#include "platform/core/object.h"
#include "platform/core/scene_object.h"

namespace corvid {

struct EasyTouchEventArgs : std::enable_shared_from_this<EasyTouchEventArgs> {
  int FingerId = 0;         // -1 for two-finger gestures
  Vector2 InitPosition;     // screen pixels at touch-down (midpoint for two fingers)
  Vector2 Position;
  Vector2 DeltaPosition;
  float InitTime = 0;       // real seconds since start at touch-down
  float ActionTime = 0;     // seconds since InitTime
  Handle<SceneObject> PickedObj;
  int TapCount = 0;
  float DeltaPinch = 0;     // two fingers: change of their distance this frame
  float DeltaAngle = 0;     // two fingers: signed turn of their vector this frame, degrees
  Vector2 Offset;           // two fingers: finger 0 - finger 1
  Vector2 InitOffset;
};

// What an event carries to the scripts: a plain pointer that fits a
// ScriptValue without allocating; the binding layer pushes the shared object.
struct EasyTouchEventArgsRef {
  EasyTouchEventArgs* args = nullptr;
};

}  // namespace corvid
