#include "skill/skill_event_node.h"

#include <typeindex>
#include <unordered_map>

namespace corvid::Skill {

namespace {

using NodeMaker = std::unique_ptr<TimeLineNode> (*)(SkillEventBase*);

template <class T>
std::unique_ptr<TimeLineNode> Make(SkillEventBase* e) {
  return SkillEventBase::CreateBindTimeLineNode<T>(static_cast<T*>(e));
}

// The node type for each concrete event type, so that a node is typed with
// the event's runtime type.
const std::unordered_map<std::type_index, NodeMaker>& Makers() {
  static const std::unordered_map<std::type_index, NodeMaker> makers = {
      {typeid(CreateBulletEvent), &Make<CreateBulletEvent>},   {typeid(PlayFxEvent), &Make<PlayFxEvent>},
      {typeid(StiffEvent), &Make<StiffEvent>},                 {typeid(PlayAnimationEvent), &Make<PlayAnimationEvent>},
      {typeid(PlaySoundEvent), &Make<PlaySoundEvent>},         {typeid(PlayMoveEvent), &Make<PlayMoveEvent>},
      {typeid(AddBuffEvent), &Make<AddBuffEvent>},             {typeid(AttackCircleEvent), &Make<AttackCircleEvent>},
  };
  return makers;
}

}  // namespace

std::unique_ptr<TimeLineNode> SkillEventBase::CreateBindTimeLineNode(SkillEventBase* eventData) {
  if (!eventData) return nullptr;
  auto it = Makers().find(typeid(*eventData));
  // An event type of another module is still bound, as its base type.
  if (it == Makers().end()) return CreateBindTimeLineNode<SkillEventBase>(eventData);
  return it->second(eventData);
}

}  // namespace corvid::Skill
