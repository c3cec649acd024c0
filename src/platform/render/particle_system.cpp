/*
 * Models playback with a clock instead of simulating single particles. Update feeds the frame time
 * to Advance, which moves elapsed_ only while playing; the particle count, cycle time and emitting
 * state are worked out from that clock on demand. Play, Stop, Pause, Clear and Simulate act on the
 * systems returned by Reach, each with its own clock and state.
 */
#include "platform/render/particle_system.h"

#include <algorithm>
#include <cmath>

#include "platform/core/scene_object.h"
#include "platform/core/time.h"

namespace corvid {

namespace {
float Finite(float t) { return std::isfinite(t) && t > 0.0f ? t : 0.0f; }
}  // namespace

std::vector<ParticleSystem*> ParticleSystem::ChildSystems() const {
  std::vector<ParticleSystem*> out;
  if (SceneObject* o = GetSceneObject()) {
    out = o->GetComponentsInChildren<ParticleSystem>(true);
    // The search can return this system too; left in, Reach would list it twice and Simulate could
    // advance it twice.
    out.erase(std::remove_if(out.begin(), out.end(), [this](ParticleSystem* p) { return p == this; }), out.end());
  }
  return out;
}

std::vector<ParticleSystem*> ParticleSystem::Reach(bool withChildren) {
  std::vector<ParticleSystem*> out{this};
  if (withChildren) {
    auto children = ChildSystems();
    out.insert(out.end(), children.begin(), children.end());
  }
  return out;
}

void ParticleSystem::Awake() {
  if (playOnAwake) state_ = State::Playing;
}

void ParticleSystem::Play(bool withChildren) {
  for (ParticleSystem* p : Reach(withChildren)) {
    // Only a stopped system restarts from 0; a paused one resumes where it was.
    if (p->state_ == State::Stopped) p->elapsed_ = p->cleared_at_ = 0.0;
    p->state_ = State::Playing;
  }
}

void ParticleSystem::Stop(bool withChildren) {
  for (ParticleSystem* p : Reach(withChildren)) {
    p->state_ = State::Stopped;
    p->elapsed_ = p->cleared_at_ = 0.0;
  }
}

void ParticleSystem::Pause(bool withChildren) {
  for (ParticleSystem* p : Reach(withChildren)) {
    if (p->state_ == State::Playing) p->state_ = State::Paused;
  }
}

void ParticleSystem::Clear(bool withChildren) {
  for (ParticleSystem* p : Reach(withChildren)) p->cleared_at_ = p->elapsed_;
}

void ParticleSystem::Simulate(float t, bool withChildren, bool restart, bool fixedTimeStep) {
  t = Finite(t);
  for (ParticleSystem* p : Reach(withChildren)) {
    if (restart) p->elapsed_ = p->cleared_at_ = 0.0;
    // Advance ignores a system that is not playing, so the state is set first; pausing afterwards
    // keeps Update from moving it on.
    p->state_ = State::Playing;
    p->Advance(t);
    p->state_ = State::Paused;
  }
}

void ParticleSystem::Advance(float dt) {
  if (state_ != State::Playing) return;
  elapsed_ += double(Finite(dt)) * std::max(0.0f, simulationSpeed);
  // A finished one-shot system stops once its last particle is gone.
  if (!looping && elapsed_ >= double(duration) + double(std::max(0.0f, startLifetime))) {
    elapsed_ = double(duration) + double(std::max(0.0f, startLifetime));
    state_ = State::Stopped;
  }
}

float ParticleSystem::time() const {
  if (duration <= 0.0f) return 0.0f;
  if (looping) return float(std::fmod(elapsed_, double(duration)));
  return float(std::min(elapsed_, double(duration)));
}

void ParticleSystem::SetTime(float seconds) {
  seconds = Finite(seconds);
  if (duration > 0.0f) seconds = std::min(seconds, duration);
  // Completed cycles are kept: at elapsed 12 with duration 5, a looping SetTime(3) gives 10 + 3 =
  // 13.
  double cycle = looping && duration > 0.0f ? std::floor(elapsed_ / duration) * duration : 0.0;
  elapsed_ = cycle + seconds;
  // Without this, a rewind would leave the clear mark ahead of the clock and hide new particles
  // until the clock caught up.
  cleared_at_ = std::min(cleared_at_, elapsed_);
}

bool ParticleSystem::isEmitting() const {
  return state_ == State::Playing && (looping || elapsed_ < double(duration));
}

int ParticleSystem::particleCount() const {
  if (state_ == State::Stopped || rateOverTime <= 0.0f) return 0;
  double end = looping ? elapsed_ : std::min(elapsed_, double(duration));
  // At elapsed 7 with duration 5, lifetime 5 and rate 10, a looping system counts seconds 2 to 7,
  // so 50 particles; a one-shot counts 2 to 5, so 30.
  double begin = std::max({0.0, cleared_at_, elapsed_ - double(std::max(0.0f, startLifetime))});
  return end > begin ? int(std::floor((end - begin) * rateOverTime)) : 0;
}

void ParticleSystem::Update() { Advance(static_cast<float>(Time::DeltaTime())); }

}  // namespace corvid
