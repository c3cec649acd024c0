#include "skill/bullet_manager.h"

namespace corvid::Skill {

// There are no bullets to step yet: bullets and their pool come with the
// bullet kinds, which fill these two.
void BulletManager::OnUpdate(float deltaTime, bool isPause, bool isPauseLast) {}
void BulletManager::Clear() {}

}  // namespace corvid::Skill
