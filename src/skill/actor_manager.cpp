/*
 * Runs the per-frame passes over the shared actor and effect pools, whose entries can vanish while
 * a pass is calling into them. Each loop therefore checks its index against the pool again instead
 * of trusting the size it started with.
 */
#include "skill/actor_manager.h"

#include "skill/entity.h"
#include "skill/finite_step.h"

namespace corvid::Skill {

void ActorManager::OnUpdate(float deltaTime, bool isPause, bool isPauseLast) {
  deltaTime = FiniteStep(deltaTime);
  auto& pool = Actor::Pool;
  const int count = pool.Count();
  for (int i = 0; i < count; ++i) {
    // A step may dispose actors (the pool shrinks) or clear the pool.
    if (size_t(i) >= pool.pool().size()) break;
    Actor* actor = pool[i];
    if (actor == nullptr || actor->bindSkillDisplay != nullptr) continue;
    actor->UpdateAnimation(deltaTime, isPause, isPauseLast);
    actor->UpdateKnockBack(deltaTime, false, false);
    // An extension must not add to or remove from this list while it runs, since that would
    // invalidate the iteration.
    for (const auto& extension : ExtensionUpdateFuncs) {
      if (extension) extension(actor, deltaTime, isPause, isPauseLast);
    }
  }
}

void FxObjectManager::OnUpdate(float deltaTime, bool isPause, bool isPauseLast) {
  deltaTime = FiniteStep(deltaTime);
  auto& pool = FxObject::Pool;
  // The index moves on only past an effect that stays; after a removal another entry may occupy
  // the same slot.
  for (int i = 0; i < pool.Count();) {
    FxObject* fx = pool[i];
    if (fx == nullptr) {
      pool.RemoveIndex(i);
      continue;
    }
    if (fx->isUnderSkillControl) {
      ++i;
      continue;
    }
    fx->PassTime += deltaTime;
    if (fx->PassTime < 0.0f || fx->PassTime > fx->MaxLifeTime) {
      fx->Dispose();
      pool.Remove(fx);  // already out when disposal removed it
      continue;
    }
    fx->UpdateParticle(fx->PassTime, isPause, isPauseLast);
    ++i;
  }
}

void FxObjectManager::Clear() {
  auto& pool = FxObject::Pool;
  for (int i = pool.Count() - 1; i >= 0; --i) {
    // One disposal may take several entries out, leaving this index past the end.
    if (i >= pool.Count()) continue;
    if (FxObject* fx = pool[i]) fx->Dispose();
  }
  pool.Clear();
}

}  // namespace corvid::Skill
