#pragma once
// Animation players, headless: an Animator plays states (named clips with a
// length in seconds, looping or not) on layers. Each layer has one current
// state and its normalised time (0 at the start, 1 at the end of one pass);
// time runs on past 1 whether or not the state loops, so a caller can tell
// an ended state from one that wrapped. There are no poses: Evaluate records
// the normalised time it showed, which is what a renderer would sample.
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"

namespace corvid {

struct AnimatorState {
  std::string name;
  int nameHash = 0;      // Animator::StringToHash(name)
  float length = 1.0f;   // seconds of one pass
  bool loop = false;
  float speed = 1.0f;    // the state's own multiplier
};

struct AnimatorLayer {
  std::string name;
  std::vector<AnimatorState> states;
  int defaultState = 0;  // index into states, played when the player wakes; -1 none
};

// The state machine data that every copy of a template shares.
class AnimatorController {
 public:
  std::vector<AnimatorLayer> layers;
  // The index of the state with this hash on `layer`, or -1.
  int FindState(int layer, int nameHash) const;
};

struct AnimatorStateInfo {
  int shortNameHash = 0;  // 0 when the layer plays nothing
  float normalizedTime = 0.0f;
  float length = 0.0f;
  bool loop = false;
  float speed = 1.0f;
  bool IsName(std::string_view name) const;
};

class Animator : public Component {
 public:
  // The short-name hash of a state: 32-bit FNV-1a of the name's bytes.
  static int StringToHash(std::string_view name);

  void SetController(std::shared_ptr<const AnimatorController> controller);
  const AnimatorController* Controller() const { return controller_.get(); }

  int layerCount() const;
  std::string GetLayerName(int layer) const;  // "" outside the layers
  bool HasState(int layer, int stateNameHash) const;

  // Multiplies every layer's progress; 0 freezes the pose.
  float speed() const { return speed_; }
  void SetSpeed(float speed);

  // Makes the state with this hash current on `layer` at `normalizedTime`.
  // layer -1 takes the first layer that has the state. An unknown state or
  // layer changes nothing; a non-finite time counts as 0.
  void Play(int stateNameHash, int layer = -1, float normalizedTime = 0.0f);
  void Play(std::string_view stateName, int layer = -1, float normalizedTime = 0.0f);

  AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;

  // Advances every layer by deltaTime x speed x the state's speed and shows
  // the result; Evaluate(0) shows the pose of the current time at once. A
  // non-finite or negative step counts as 0. The engine calls it every frame
  // with the frame time while the component is enabled.
  void Evaluate(float deltaTime);
  // The normalised time the last evaluation showed on `layer` (0 before any).
  float EvaluatedNormalizedTime(int layer) const;
  int64_t EvaluationCount() const { return evaluations_; }

 protected:
  void Awake() override;
  void Update() override;

 private:
  struct LayerPlay {
    int state = -1;
    const AnimatorState* current = nullptr;  // into controller_, which never changes
    float normalizedTime = 0.0f;
    float shown = 0.0f;
  };
  std::shared_ptr<const AnimatorController> controller_;
  std::vector<LayerPlay> plays_;
  float speed_ = 1.0f;
  int64_t evaluations_ = 0;
};

}  // namespace corvid
