/*
 * Steps the shared bullet pool between the start and end of DirectionalBullet's broad phase, and
 * removes a bullet once its OnUpdate returns false. Bullets under skill control stay in the pool
 * without being stepped here.
 */
#include "skill/bullet_manager.h"

#include "skill/bullet.h"
#include "skill/finite_step.h"

namespace corvid::Skill {

void BulletManager::OnUpdate(float deltaTime, bool isPause, bool isPauseLast) {
  deltaTime = FiniteStep(deltaTime);
  auto& pool = BulletBase::Pool;
  if (pool.Count() == 0) return;
  DirectionalBullet::BeginBroadPhase();
  for (int i = 0; i < pool.Count();) {
    BulletBase* bullet = pool[i];
    if (bullet == nullptr) {
      // The index stays put, since removal can bring another entry into this slot.
      pool.RemoveIndex(i);
      continue;
    }
    if (bullet->isUnderSkillControl || bullet->OnUpdate(deltaTime, isPause, isPauseLast)) {
      ++i;
      continue;
    }
    pool.Remove(bullet);  // already out when it disposed itself
  }
  DirectionalBullet::EndBroadPhase();
}

void BulletManager::Clear() {
  auto& pool = BulletBase::Pool;
  for (int i = pool.Count() - 1; i >= 0; --i) {
    // Disposing one bullet may shrink the pool by more than one entry.
    if (i >= pool.Count()) continue;
    if (BulletBase* bullet = pool[i]) bullet->Dispose();
  }
  pool.Clear();
}

}  // namespace corvid::Skill
