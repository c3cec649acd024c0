#pragma once
// EntityBehaviour: the component on the root of every entity template. It
// knows the template's animation players, particle systems and collider, and
// holds the authored data of the animation states a skill can play; Init
// builds the lookups from them. Playing scrubs: a state is shown at a local
// time, frozen (speed 0) or running on (speed 1). Main thread only.
#include <string>
#include <string_view>
#include <vector>

#include "platform/media/animator.h"
#include "platform/physics/collider.h"
#include "platform/core/component.h"
#include "platform/core/object.h"
#include "platform/render/particle_system.h"
#include "skill/flat_map.h"

namespace corvid::Skill {

class Entity;

// One animation state that can be played (authored).
struct AnimatorData {
  Handle<Animator> animator;
  std::string animationName;
  int animationNameHash = 0;  // the state's short-name hash
  float duration = 0.0f;      // seconds
  bool isLoop = false;
  int layer = 0;
  int animatorIndex = 0;      // into EntityBehaviour::Animators
};

struct AnimatorPlayState {
  int curAnimationHash = 0;
  float curPlayedNormalizeTime = 0.0f;
  bool isFade = false;
  float fadingTime = 0.0f;
  float lastPlayedNormalizeTime = 0.0f;
  int lastAnimationHash = 0;
  // Fills the current state's hash and normalised time of `animator` on `layerId`.
  void GetCurState(const Animator* animator, int layerId);
};

class EntityBehaviour : public Component {
 public:
  ~EntityBehaviour() override;
  std::vector<Handle<Animator>> Animators;
  std::vector<Handle<ParticleSystem>> ParticleSystems;
  Handle<corvid::Collider> Collider;
  std::vector<AnimatorData> AnimatorDatas;
  FlatMap<int, std::string> HashToString;
  FlatMap<std::string, int> NameToAnimatorIndex;
  std::vector<FlatMap<std::string, AnimatorData>> m_Animator_NameToData;
  std::vector<std::vector<AnimatorPlayState>> m_AnimatorPlayStates;
  bool isInited = false;

  // The authoring step: finds the players and particle systems in this
  // object and below, empties the authored data, and takes the object's collider.
  void CollectChildrenBehaviour();
  // Builds the registry (once, or again when forced). Conflicts are logged
  // and the first registration wins.
  void Init(bool isForce);

  // Shows `animationName` at local time passTime and sets the player's speed;
  // an unknown player, state, or a state without duration does nothing.
  // fadeTime is not used.
  void PlayAnimation(int animatorIndex, std::string_view animationName, float passTime, float speed,
                     float fadeTime);
  void PlayAnimation(std::string_view animatorName, std::string_view animationName, float passTime, float speed,
                     float fadeTime);
  // Paused: every system restarts and is simulated to passTime. Resumed: every
  // system plays. Otherwise the systems run by themselves.
  void UpdateParticle(float passTime, bool isPause, bool isPauseLast);

  // Player i's data for a state hash, through HashToString and that player's
  // map (built by Init; none when either lookup fails).
  const AnimatorData* DataForHash(int animatorIndex, int hash) const;

 protected:
  void OnDestroy() override;

 private:
  friend class Entity;
  // The entity this is the root of. It keeps this component's transform for
  // bulk walks and is told here when the component goes, so that it never
  // asks the handle (a load from elsewhere in memory) for every actor.
  Entity* owner_ = nullptr;
  void LeaveOwner();

  // DataForHash without the two string lookups, for the per-frame idle step
  // (indices into m_Animator_NameToData, whose entries move as it fills).
  std::vector<std::vector<std::pair<int, int>>> hash_to_data_;
};

}  // namespace corvid::Skill
