#pragma once
// Where an event aims, from its nodeTargetType: the display's chosen point
// or unit (FromTargetType), the caster (Owner), or the event's preview
// target (Other). Without a LocalSkillDisplay there is nothing to aim at:
// the origin, none, and the scene's forward. Main thread only.
#include "platform/math/vector3.h"
#include "skill/skill_cfg.h"

namespace corvid::Skill {

class Actor;
class LocalActor;
class SkillDisplay;

class NodeTarget {
 public:
  static Vector3 GetTargetPosition(NodeTargetType type, SkillDisplay* display, Actor* previewTarget);
  static LocalActor* GetTarget(NodeTargetType type, SkillDisplay* display, Actor* previewTarget);
  // A unit vector from the owner; a missing owner or preview target stands at the origin.
  static Vector3 GetTargetDir(NodeTargetType type, SkillDisplay* display, Actor* previewTarget);
};

}  // namespace corvid::Skill
