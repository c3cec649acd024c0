/*
 * Runs one playback clock per layer over state data shared through the controller. SetController
 * sizes the layer records and starts the default states, Play switches a layer to another state,
 * and Evaluate moves the clocks on and copies each into the shown time. States are found by name
 * hash, so the string overloads hash first and then take the same path. A change made by Play
 * reaches EvaluatedNormalizedTime only after the next Evaluate, while GetCurrentAnimatorStateInfo
 * reports it at once.
 */
#include "platform/media/animator.h"

#include <cmath>

#include "platform/core/time.h"

namespace corvid {

// A linear search, so if two states on a layer share a hash the earlier one is returned.
int AnimatorController::FindState(int layer, int nameHash) const {
  if (layer < 0 || size_t(layer) >= layers.size()) return -1;
  const auto& states = layers[size_t(layer)].states;
  for (size_t i = 0; i < states.size(); ++i) {
    if (states[i].nameHash == nameHash) return int(i);
  }
  return -1;
}

bool AnimatorStateInfo::IsName(std::string_view name) const {
  // Hash 0 marks a layer that plays nothing, so it is refused before the comparison and matches no
  // name.
  return shortNameHash != 0 && shortNameHash == Animator::StringToHash(name);
}

int Animator::StringToHash(std::string_view name) {
  uint32_t h = 2166136261u;
  // Reading bytes as unsigned keeps values above 127 from being sign-extended, which would change
  // the hash of non-ASCII names.
  for (unsigned char c : name) {
    h ^= c;
    h *= 16777619u;
  }
  return static_cast<int>(h);
}

void Animator::SetController(std::shared_ptr<const AnimatorController> controller) {
  controller_ = std::move(controller);
  // All layers restart from fresh records, which also drops pointers into the previous
  // controller's states. The new pointers stay valid because controller_ shares ownership of the
  // data they point into.
  plays_.assign(controller_ ? controller_->layers.size() : 0, LayerPlay{});
  if (!controller_) return;
  for (size_t i = 0; i < plays_.size(); ++i) {
    int d = controller_->layers[i].defaultState;
    // A default of -1 or past the end leaves the layer idle: current stays null and its info
    // reports hash 0.
    if (d >= 0 && size_t(d) < controller_->layers[i].states.size()) {
      plays_[i].state = d;
      plays_[i].current = &controller_->layers[i].states[size_t(d)];
    }
  }
}

void Animator::Awake() {
  // Rebuilds only when the layer counts differ, so a state chosen by Play before waking is not
  // reset to the default.
  if (controller_ && plays_.size() != controller_->layers.size()) SetController(controller_);
}

int Animator::layerCount() const { return int(plays_.size()); }

std::string Animator::GetLayerName(int layer) const {
  if (!controller_ || layer < 0 || size_t(layer) >= controller_->layers.size()) return {};
  return controller_->layers[size_t(layer)].name;
}

bool Animator::HasState(int layer, int stateNameHash) const {
  return controller_ && controller_->FindState(layer, stateNameHash) >= 0;
}

void Animator::SetSpeed(float speed) { speed_ = std::isfinite(speed) ? speed : 0.0f; }

void Animator::Play(int stateNameHash, int layer, float normalizedTime) {
  if (!controller_) return;
  if (layer < 0) {
    for (int i = 0; i < layerCount(); ++i) {
      if (controller_->FindState(i, stateNameHash) >= 0) {
        layer = i;
        break;
      }
    }
    if (layer < 0) return;
  }
  // FindState also rejects a layer past the end, and plays_ has one record per layer, so the index
  // below is in range.
  int state = controller_->FindState(layer, stateNameHash);
  if (state < 0) return;
  LayerPlay& p = plays_[size_t(layer)];
  p.state = state;
  p.current = &controller_->layers[size_t(layer)].states[size_t(state)];
  p.normalizedTime = std::isfinite(normalizedTime) ? normalizedTime : 0.0f;
}

void Animator::Play(std::string_view stateName, int layer, float normalizedTime) {
  Play(StringToHash(stateName), layer, normalizedTime);
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
  AnimatorStateInfo info;
  if (layer < 0 || size_t(layer) >= plays_.size()) return info;
  const LayerPlay& p = plays_[size_t(layer)];
  if (p.current == nullptr) return info;
  const AnimatorState& s = *p.current;
  info.shortNameHash = s.nameHash;
  info.normalizedTime = p.normalizedTime;
  info.length = s.length;
  info.loop = s.loop;
  info.speed = s.speed;
  return info;
}

void Animator::Evaluate(float deltaTime) {
  // Written as a negated comparison so that NaN, which fails every comparison, also becomes 0.
  if (!(deltaTime > 0.0f) || !std::isfinite(deltaTime)) deltaTime = 0.0f;
  ++evaluations_;
  if (!controller_) return;
  for (size_t i = 0; i < plays_.size(); ++i) {
    LayerPlay& p = plays_[i];
    if (p.current == nullptr) continue;
    // With length 2, state speed 2, animator speed 1 and a step of 0.5, the time grows by 0.5 * 1
    // * 2 / 2 = 0.5. The loop flag is not consulted, so the time is not wrapped here.
    const AnimatorState& s = *p.current;
    // A state without length has nothing to play through: it is at its end.
    if (s.length > 0.0f)
      p.normalizedTime += deltaTime * speed_ * s.speed / s.length;
    else if (deltaTime > 0.0f && speed_ != 0.0f)
      p.normalizedTime = std::max(p.normalizedTime, 1.0f);
    p.shown = p.normalizedTime;
  }
}

float Animator::EvaluatedNormalizedTime(int layer) const {
  return layer >= 0 && size_t(layer) < plays_.size() ? plays_[size_t(layer)].shown : 0.0f;
}

void Animator::Update() { Evaluate(static_cast<float>(Time::DeltaTime())); }

}  // namespace corvid
