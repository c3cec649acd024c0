#pragma once
// Particle systems, headless: a system emits `rateOverTime` particles a
// second for `duration` seconds (again and again when looping), and each
// lives `startLifetime` seconds. Nothing is drawn; the system keeps its clock
// and the number of particles alive, which is what playback and tests read.
// "Children" are the particle systems on the objects below this one. Main
// thread only.
#include <vector>

#include "platform/core/component.h"

namespace corvid {

class ParticleSystem : public Component {
 public:
  // Authored values.
  float duration = 5.0f;
  bool looping = true;
  bool playOnAwake = true;
  float startLifetime = 5.0f;
  float rateOverTime = 10.0f;
  float simulationSpeed = 1.0f;

  void Play(bool withChildren = true);
  // Stops emitting and removes every particle; the clock goes back to 0.
  void Stop(bool withChildren = true);
  void Pause(bool withChildren = true);
  // Removes the particles, keeps the clock and the play state.
  void Clear(bool withChildren = true);
  // Fast-forwards by `t` seconds and leaves the system paused. `restart`
  // starts from time 0 first; `fixedTimeStep` advances in steps of
  // Time::FixedDeltaTime (the result is the same in this model). A negative
  // or non-finite `t` counts as 0.
  void Simulate(float t, bool withChildren = true, bool restart = true, bool fixedTimeStep = true);

  // Seconds into the current cycle (0 to duration).
  float time() const;
  // Moves the clock to `seconds` into the cycle.
  void SetTime(float seconds);
  bool isPlaying() const { return state_ == State::Playing; }
  bool isPaused() const { return state_ == State::Paused; }
  bool isStopped() const { return state_ == State::Stopped; }
  bool isEmitting() const;
  int particleCount() const;

  // This system's descendants' particle systems, depth first.
  std::vector<ParticleSystem*> ChildSystems() const;

 protected:
  void Awake() override;
  void Update() override;

 private:
  enum class State { Stopped, Playing, Paused };
  // The systems that `withChildren` reaches, this one first.
  std::vector<ParticleSystem*> Reach(bool withChildren);
  void Advance(float dt);

  State state_ = State::Stopped;
  // Seconds since the system started, not wrapped by looping.
  double elapsed_ = 0.0;
  // Particles emitted before this moment of `elapsed_` are gone (Clear).
  double cleared_at_ = 0.0;
};

}  // namespace corvid
