#pragma once
// Plugs the skill system into the client: registers the component types a
// scene or an entity template may carry (EntityBehaviour, CurveContainer,
// EditorSceneUpdater). The skill classes are not offered to scripts.
// Idempotent; main thread, before the first scene loads.

namespace corvid {

void InstallSkillModule();

}  // namespace corvid
