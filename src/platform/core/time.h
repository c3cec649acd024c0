#pragma once
// The engine's clocks, read by everything on the main thread. They are set
// by the running EngineLoop at the start of each frame.
#include <cstdint>

namespace corvid {

class Time {
 public:
  static double DeltaTime();          // game seconds of this frame (scaled)
  static double UnscaledDeltaTime();  // seconds of this frame before scaling
  static double GameTime();           // scaled game clock since start
  static double UnscaledTime();       // unscaled game clock since start
  static double RealtimeSinceStartup();  // real seconds since the engine began
  static int64_t FrameCount();        // frames begun so far (the first frame is 1)
  static double TimeScale();
  static void SetTimeScale(double scale);  // >= 0
  static double FixedDeltaTime();     // 0.02 by default
  static void SetFixedDeltaTime(double seconds);
  // The frame rate the host paces real time to; 60 when nobody set one.
  static int TargetFrameRate();
  static void SetTargetFrameRate(int fps);
  // Longest frame the game clock takes in one step (a stall does not jump it).
  static double MaximumDeltaTime();

 private:
  friend class EngineLoop;
  struct State {
    double delta = 0, unscaled_delta = 0, time = 0, unscaled_time = 0, real = 0;
    int64_t frame = 0;
    double scale = 1.0, fixed_delta = 0.02, max_delta = 1.0 / 3.0;
    int target_fps = 60;
  };
  static State& S();
};

}  // namespace corvid
