/*
 * Resolves a target type against a skill display into a position, an actor or a direction. Each
 * method first casts the display to LocalSkillDisplay; a null or other display gives the zero
 * vector, null or Forward.
 */
#include "skill/node_target.h"

#include "skill/entity.h"
#include "skill/skill_display.h"
#include "skill/skill_scene_data.h"

namespace corvid::Skill {

namespace {
Vector3 PositionOf(Actor* actor) {
  // The cast also yields null for a null actor, so both cases count as the origin.
  auto* local = dynamic_cast<LocalActor*>(actor);
  return local ? local->Position() : Vector3::zero;
}
}  // namespace

Vector3 NodeTarget::GetTargetPosition(NodeTargetType type, SkillDisplay* display, Actor* previewTarget) {
  auto* local = dynamic_cast<LocalSkillDisplay*>(display);
  if (local == nullptr) return Vector3::zero;
  switch (type) {
    // The selected point, which is read without looking at Target.
    case NodeTargetType::FromTargetType: return local->SelectPosition;
    case NodeTargetType::Owner: return PositionOf(local->SkillOwnerInstance.Get());
    case NodeTargetType::Other: return PositionOf(previewTarget);
  }
  return Vector3::zero;
}

LocalActor* NodeTarget::GetTarget(NodeTargetType type, SkillDisplay* display, Actor* previewTarget) {
  auto* local = dynamic_cast<LocalSkillDisplay*>(display);
  if (local == nullptr) return nullptr;
  switch (type) {
    case NodeTargetType::FromTargetType: return dynamic_cast<LocalActor*>(local->Target.Get());
    case NodeTargetType::Owner: return dynamic_cast<LocalActor*>(local->SkillOwnerInstance.Get());
    // Other ends here: previewTarget serves only positions and directions.
    default: return nullptr;
  }
}

Vector3 NodeTarget::GetTargetDir(NodeTargetType type, SkillDisplay* display, Actor* previewTarget) {
  auto* local = dynamic_cast<LocalSkillDisplay*>(display);
  if (local == nullptr) return SkillSceneData::Forward;
  const Vector3 owner = PositionOf(local->SkillOwnerInstance.Get());
  switch (type) {
    case NodeTargetType::FromTargetType:
    // Owner at (1, 0, 0) and selection at (4, 4, 0) give (3, 4, 0), normalised to (0.6, 0.8, 0).
    case NodeTargetType::Owner: return (local->SelectPosition - owner).normalized();
    case NodeTargetType::Other: return (PositionOf(previewTarget) - owner).normalized();
  }
  return SkillSceneData::Forward;
}

}  // namespace corvid::Skill
