#pragma once
// What a host can watch while skills play: events that act, attack areas,
// hits, knock-backs, effects and bullets made and disposed. Playback calls
// the one observer installed in Current (none by default, which costs a
// pointer test). The preview's trace and picture are built from it. Main
// thread only.
#include <string_view>

#include "platform/math/vector3.h"

namespace corvid::Skill {

class Actor;
class AreaCheckCfg;
class AttackCircleEvent;
class BulletBase;
class FxObject;
class HitCfg;
class SkillEventBase;
struct SkillUpdateParam;

class SkillPlayObserver {
 public:
  virtual ~SkillPlayObserver() = default;
  static inline SkillPlayObserver* Current = nullptr;

  // The step in which an event acts (plays, makes, launches, starts, hits).
  virtual void OnEventFired(const SkillEventBase& event, const SkillUpdateParam& param) {}
  // An attack or explosion area about to be tested, at its centre and direction.
  virtual void OnAttackArea(const AttackCircleEvent& event, Vector3 centre, Vector3 dir) {}
  virtual void OnExplosionArea(const AreaCheckCfg& area, Vector3 centre, Vector3 dir) {}
  virtual void OnHit(const HitCfg& hit, Actor& target, Vector3 attackerPos, Vector3 attackerDir, float passTime) {}
  virtual void OnKnockBack(Actor& target, Vector3 velocity, float distance) {}
  virtual void OnEffectMade(FxObject& fx, std::string_view path) {}
  virtual void OnEffectDisposed(FxObject& fx) {}
  virtual void OnBulletMade(BulletBase& bullet) {}
  virtual void OnBulletDisposed(BulletBase& bullet) {}
};

}  // namespace corvid::Skill
