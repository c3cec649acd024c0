/*
 * Keeps one set of clock values for the whole process, which the getters read and the setters
 * limit.
 */
#include "platform/core/time.h"

#include <algorithm>

namespace corvid {

Time::State& Time::S() {
  static State state;
  return state;
}

double Time::DeltaTime() { return S().delta; }
double Time::UnscaledDeltaTime() { return S().unscaled_delta; }
double Time::GameTime() { return S().time; }
double Time::UnscaledTime() { return S().unscaled_time; }
double Time::RealtimeSinceStartup() { return S().real; }
int64_t Time::FrameCount() { return S().frame; }
double Time::TimeScale() { return S().scale; }
// A negative scale becomes 0, which stops scaled time but never runs it backwards.
void Time::SetTimeScale(double scale) { S().scale = std::max(0.0, scale); }
double Time::FixedDeltaTime() { return S().fixed_delta; }
// Keeps the step above zero: 0 or a negative value becomes 0.0001 seconds.
void Time::SetFixedDeltaTime(double seconds) { S().fixed_delta = std::max(1e-4, seconds); }
int Time::TargetFrameRate() { return S().target_fps; }
void Time::SetTargetFrameRate(int fps) { S().target_fps = fps; }
double Time::MaximumDeltaTime() { return S().max_delta; }

}  // namespace corvid
