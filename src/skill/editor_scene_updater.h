#pragma once
// The hook by which a scene drives the skill system: every frame it calls
// mUpdateFunc with the frame's time step, when one is set (an editor or
// preview sets it to the frame driver). Main thread only.
#include <functional>

#include "platform/core/component.h"

namespace corvid::Skill {

class EditorSceneUpdater : public Component {
 public:
  std::function<void(float deltaTime)> mUpdateFunc;

 protected:
  void Update() override;
};

}  // namespace corvid::Skill
