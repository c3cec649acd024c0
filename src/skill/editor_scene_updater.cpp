/*
 * Forwards the engine's frame time, narrowed to float, to the installed callback.
 */
#include "skill/editor_scene_updater.h"

#include "platform/core/time.h"

namespace corvid::Skill {

void EditorSceneUpdater::Update() {
  if (mUpdateFunc) mUpdateFunc(static_cast<float>(Time::DeltaTime()));
}

}  // namespace corvid::Skill
