/*
 * Runs one frame of skill playback, and sets up and empties the state the frame works on.
 * SystemUpdate skips managers that do not exist, whereas TearDown creates them if needed so that
 * it can clear their pools. The loops over pools expect entries to vanish while they run.
 */
#include "skill/skill_manager.h"

#include "skill/actor_manager.h"
#include "skill/bullet_manager.h"
#include "skill/entity.h"
#include "skill/finite_step.h"
#include "skill/skill_display.h"
#include "skill/skill_display_config.h"
#include "skill/skill_scene_data.h"
#include "skill/update_event.h"

namespace corvid::Skill {

void SkillManager::OnUpdate(float deltaTime, bool isPause, bool isPauseLast) {
  auto& pool = SkillDisplay::Pool;
  // The count is fixed here, so displays appended during the loop wait for the next frame. If five
  // shrink to three, the loop ends at index 3.
  const int count = pool.Count();
  for (int i = 0; i < count; ++i) {
    if (size_t(i) >= pool.pool().size()) break;
    if (SkillDisplay* display = pool[i]) display->OnUpdate(deltaTime, isPause, isPauseLast);
  }
}

void SkillManager::Clear() {
  auto& pool = SkillDisplay::Pool;
  for (int i = pool.Count() - 1; i >= 0; --i) {
    // One Dispose may remove several entries: if disposing index 4 leaves two, indices 3 and 2 are
    // skipped and the loop resumes at 1.
    if (i >= pool.Count()) continue;
    if (SkillDisplay* display = pool[i]) display->Dispose();
  }
  pool.Clear();
}

void SkillEditorLogicManager::SystemUpdate(float deltaTime, bool isPause, bool isPauseLast) {
  deltaTime = FiniteStep(deltaTime);
  if (auto* m = SkillManager::Instance()) m->OnUpdate(deltaTime, isPause, isPauseLast);
  if (auto* m = ActorManager::Instance()) m->OnUpdate(deltaTime, isPause, isPauseLast);
  if (auto* m = FxObjectManager::Instance()) m->OnUpdate(deltaTime, isPause, isPauseLast);
  if (auto* m = BulletManager::Instance()) m->OnUpdate(deltaTime, isPause, isPauseLast);
  UpdateEvent::DoUpdate(deltaTime, isPause, isPauseLast);
  // Comes last, after every step that may dispose something.
  RuntimeHeld::ReleaseDisposed();
}

void SkillSystemHost::BringUp() {
  // A setting the host installed beforehand is kept.
  if (!SkillSystemSetting::Instance) LocalSkillSystemSetting::Create();
  SkillManager::Create();
  ActorManager::Create();
  FxObjectManager::Create();
  BulletManager::Create();
  SkillEditorLogicManager::Create();
  SkillSceneData::OnInitSceneData();
}

void SkillSystemHost::TearDown() {
  // The pools fill without their managers too: every one is cleared.
  SkillManager::Create()->Clear();
  BulletManager::Create()->Clear();
  FxObjectManager::Create()->Clear();
  UpdateEvent::ClearEvents();
  // Actors go after the displays and bullets that work with them.
  auto& actors = Actor::Pool;
  for (int i = actors.Count() - 1; i >= 0; --i) {
    if (i >= actors.Count()) continue;
    if (Actor* actor = actors[i]) actor->Dispose();
  }
  actors.Clear();
  RuntimeHeld::ReleaseDisposed();
}

}  // namespace corvid::Skill
