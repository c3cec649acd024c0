/*
 * Turns authored animation data into lookups and uses them to show states on the players below an
 * entity's root. Init builds, for each player, a map from state name to data and a short list from
 * state hash to a position in that map; playing by name uses the first, and the entity's idle step
 * the second. Player indices are positions in Animators, and the per-player tables share that
 * order, so changing Animators calls for a forced Init. The component also tells its entity when
 * it goes, so that the entity's cached transform does not dangle.
 */
#include "skill/entity_behaviour.h"

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "skill/entity.h"

namespace corvid::Skill {

namespace {
const std::string& ObjectName(const Component* c) {
  // Gives the returned reference something lasting to refer to when there is no component or
  // object.
  static const std::string none;
  return c && c->GetSceneObject() ? c->GetSceneObject()->Name() : none;
}
}  // namespace

void AnimatorPlayState::GetCurState(const Animator* animator, int layerId) {
  // Without a player the fields keep their values; a fresh state then keeps hash 0.
  if (animator == nullptr) return;
  AnimatorStateInfo info = animator->GetCurrentAnimatorStateInfo(layerId);
  curAnimationHash = info.shortNameHash;
  curPlayedNormalizeTime = info.normalizedTime;
}

void EntityBehaviour::CollectChildrenBehaviour() {
  SceneObject* o = GetSceneObject();
  if (o == nullptr) return;
  Animators.clear();
  for (Animator* a : o->GetComponentsInChildren<Animator>(true)) Animators.emplace_back(a);
  ParticleSystems.clear();
  for (ParticleSystem* p : o->GetComponentsInChildren<ParticleSystem>(true)) ParticleSystems.emplace_back(p);
  // The authored entries name players by index, and the list just rebuilt may have another order,
  // so they cannot be kept.
  AnimatorDatas.clear();
  // A collider that is already assigned is kept.
  if (!Collider) Collider = o->GetComponent<corvid::Collider>();
}

// Covers a component freed without OnDestroy; after OnDestroy the owner is already null and this
// does nothing.
EntityBehaviour::~EntityBehaviour() { LeaveOwner(); }

// Before anything of the object is freed (its transform goes first).
void EntityBehaviour::OnDestroy() { LeaveOwner(); }

void EntityBehaviour::LeaveOwner() {
  if (owner_ == nullptr) return;
  owner_->rootTransform_ = nullptr;
  owner_ = nullptr;
}

void EntityBehaviour::Init(bool isForce) {
  // Without players isInited stays false, so an unforced call made after players have been
  // collected still builds the lookups.
  if ((isInited && !isForce) || Animators.empty()) return;
  isInited = true;
  const size_t players = Animators.size();
  if (m_Animator_NameToData.size() != players) m_Animator_NameToData.assign(players, {});
  // The lookups are rebuilt whole: kept from a previous Init, every player's
  // own name would read as a conflict with itself.
  NameToAnimatorIndex.clear();
  HashToString.clear();
  m_AnimatorPlayStates.assign(players, {});
  const std::string& self = ObjectName(this);
  NameToAnimatorIndex.reserve(players);
  HashToString.reserve(AnimatorDatas.size());
  for (size_t i = 0; i < players; ++i) {
    m_Animator_NameToData[i].clear();
    m_Animator_NameToData[i].reserve(AnimatorDatas.size());
    const Animator* player = Animators[i].Get();
    // A player that is gone keeps its slot with no layers, so the indices after it still match
    // Animators.
    m_AnimatorPlayStates[i].assign(player ? size_t(player->layerCount()) : 0, AnimatorPlayState{});
    if (player == nullptr) continue;
    const std::string& name = ObjectName(player);
    if (!NameToAnimatorIndex.emplace(name, int(i)).second)
      Log::Error(self + " has the same animator(" + name + "), only one will be setting.");
  }
  for (const AnimatorData& data : AnimatorDatas) {
    // Entries that point outside the player list are dropped.
    if (data.animatorIndex < 0 || size_t(data.animatorIndex) >= players) continue;
    auto& map = m_Animator_NameToData[size_t(data.animatorIndex)];
    auto found = map.find(data.animationName);
    if (found != map.end()) {
      Log::Error(self + " has the same state(" + found->second.animationName + ") in animator(" +
                 ObjectName(Animators[size_t(data.animatorIndex)].Get()) + "), only one will be setting.");
      continue;
    }
    // One hash table serves all players, so the same state name in two players repeats a pair and
    // is no conflict; only two different names under one hash are. The later name can then still
    // be played by name, but its hash leads to the first name.
    auto [it, added] = HashToString.emplace(data.animationNameHash, data.animationName);
    if (!added && it->second != data.animationName)
      Log::Error("Animator Hash(" + std::to_string(data.animationNameHash) + ") conflict! Value == " +
                 data.animationName + "(ignore) && " + it->second);
    map.emplace(data.animationName, data);
  }
  // Done in a second pass because the stored offsets hold only once the maps are full. A player
  // whose map has "run" at position 1 gets the pair of run's hash and 1; names it lacks are left
  // out.
  hash_to_data_.assign(players, {});
  for (size_t i = 0; i < players; ++i) {
    const auto& map = m_Animator_NameToData[i];
    hash_to_data_[i].reserve(HashToString.size());
    for (const auto& [hash, name] : HashToString) {
      auto it = map.find(name);
      if (it != map.end()) hash_to_data_[i].emplace_back(hash, int(it - map.begin()));
    }
  }
}

// A plain scan over the player's own states. The pointer leads into the map and is good only until
// that map changes, as it does in a forced Init.
const AnimatorData* EntityBehaviour::DataForHash(int animatorIndex, int hash) const {
  if (animatorIndex < 0 || size_t(animatorIndex) >= hash_to_data_.size() ||
      size_t(animatorIndex) >= m_Animator_NameToData.size())
    return nullptr;
  const auto& map = m_Animator_NameToData[size_t(animatorIndex)];
  for (const auto& [h, index] : hash_to_data_[size_t(animatorIndex)]) {
    // The maps are public: one emptied since Init must not be read past its end.
    if (h == hash) return size_t(index) < map.size() ? &(map.begin() + index)->second : nullptr;
  }
  return nullptr;
}

void EntityBehaviour::PlayAnimation(int animatorIndex, std::string_view animationName, float passTime, float speed,
                                    float fadeTime) {
  if (animatorIndex < 0 || size_t(animatorIndex) >= Animators.size() ||
      size_t(animatorIndex) >= m_Animator_NameToData.size())
    return;
  const auto& map = m_Animator_NameToData[size_t(animatorIndex)];
  auto it = map.find(animationName);
  if (it == map.end()) return;
  const AnimatorData& data = it->second;
  Animator* player = Animators[size_t(animatorIndex)].Get();
  // Written as a negated comparison so that a duration that is no number is refused along with
  // zero and negative ones, before the division below.
  if (player == nullptr || !(data.duration > 0.0f) || data.layer < 0 || data.layer >= player->layerCount()) return;
  if (speed <= 0.0f) player->SetSpeed(1.0f);
  // Play is given a fraction of the state, not seconds: 0.5 s into a 2 s state is 0.25, and 3 s is
  // 1.5.
  player->Play(data.animationNameHash, data.layer, passTime / data.duration);
  // Frozen or reversed: show the pose of passTime now, since the player will not move there itself.
  if (speed <= 0.0f) player->Evaluate(0.0f);
  // Set last, so that the requested speed replaces the temporary 1 used while the pose was
  // evaluated.
  player->SetSpeed(speed);
}

void EntityBehaviour::PlayAnimation(std::string_view animatorName, std::string_view animationName, float passTime,
                                    float speed, float fadeTime) {
  // A root without players never gets past this check, since Init leaves it uninitialised.
  if (!isInited) return;
  auto it = NameToAnimatorIndex.find(animatorName);
  if (it == NameToAnimatorIndex.end()) return;
  PlayAnimation(it->second, animationName, passTime, speed, fadeTime);
}

void EntityBehaviour::UpdateParticle(float passTime, bool isPause, bool isPauseLast) {
  if (isPause) {
    for (const auto& p : ParticleSystems) {
      // Restarting at each paused step makes the picture depend on passTime alone, so time can be
      // moved backwards as well as forwards.
      if (ParticleSystem* ps = p.Get()) ps->Simulate(passTime, true, true, false);
    }
  } else if (isPauseLast) {
    for (const auto& p : ParticleSystems) {
      if (ParticleSystem* ps = p.Get()) ps->Play();
    }
  }
}

}  // namespace corvid::Skill
