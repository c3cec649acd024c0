#pragma once
// The headless input of the engine: the frame's touches, the mouse, a few
// keys and the screen size. Whoever stands in for the device (the host's touch
// script, a test) feeds raw actions; at the start of every frame the engine
// loop calls BeginFrame, which turns what was fed since the last frame into
// this frame's touches and the down/up flags that the frame's readers see.
//
// A finger changes phase at most once a frame, as a device reports it: a
// down and an up fed within one frame give "began" in this frame and "ended"
// in the next, so a tap is always seen for two frames. Main thread only.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/math/vector2.h"

namespace corvid {

enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };

struct Touch {
  int fingerId = 0;
  Vector2 position;
  Vector2 deltaPosition;
  int tapCount = 0;
  TouchPhase phase = TouchPhase::Began;
};

// The keys that the framework reads.
enum class KeyCode { LeftAlt, LeftArrow, RightArrow, UpArrow, DownArrow, Count };

class Screen {
 public:
  static int width();
  static int height();
  static void SetSize(int width, int height);  // pixels, both >= 1
};

class Input {
 public:
  // --- reading (this frame) ---
  // True on Android and iOS, or when a touch source has been fed fingers.
  static bool touchSupported();
  static void SetTouchSupported(bool supported);
  static std::span<const Touch> Touches();
  static int touchCount() { return static_cast<int>(Touches().size()); }
  static Vector2 mousePosition();
  static bool GetMouseButton(int button);      // held; 0 is the left button
  static bool GetMouseButtonDown(int button);  // went down this frame
  static bool GetMouseButtonUp(int button);    // went up this frame
  static bool GetKey(KeyCode key);
  static bool GetKeyDown(KeyCode key);
  static bool GetKeyUp(KeyCode key);
  static float GetAxisRaw(const std::string& name);  // "Horizontal", "Vertical" from the arrows

  // --- feeding (the device's side) ---
  // Touch positions are given in pixels; a device clamps nothing.
  static void FeedTouchDown(int finger, Vector2 position);
  static void FeedTouchMove(int finger, Vector2 position);
  static void FeedTouchUp(int finger);
  static void FeedTouchCancel(int finger);
  static void FeedMouseMove(Vector2 position);
  static void FeedMouseButton(int button, bool down);
  static void FeedKey(KeyCode key, bool down);

  // Called by the engine loop at the start of each frame with the real time.
  static void BeginFrame(double realtime);
  // Back to no fingers, no buttons, the default screen (tests).
  static void Reset();

  // A touch-down of a finger within this many seconds and pixels of its last
  // one counts as one more tap, as a device counts them.
  static constexpr double kMultiTapInterval = 0.3;
  static constexpr float kMultiTapRadius = 15;
};

}  // namespace corvid
