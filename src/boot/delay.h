#pragma once
// Delay: runs callbacks once the scaled game clock reaches their time. Tasks
// due at the same time run in the order they were scheduled; a callback that
// throws is logged and the others still run. Main thread only.
#include <functional>
#include <vector>

#include "platform/core/component.h"

namespace corvid {

struct DelayTask {
  double executeTime = 0;  // seconds on the scaled game clock
  std::function<void()> action;
};

class Delay : public Component {
 public:
  static Delay* Instance;

  // Runs `action` once the game clock reaches now + delay (checked each frame).
  void Invoke(double delay, std::function<void()> action);

  std::vector<DelayTask> m_DelayTasks;  // sorted by executeTime

 protected:
  void Awake() override;
  void Update() override;
  void OnDestroy() override;
};

// The render layers by name.
struct LayerName {
  static constexpr const char* Default = "Default";
  static constexpr const char* TransparentFx = "TransparentFX";
  static constexpr const char* IgnoreRaycast = "Ignore RayCast";
  static constexpr const char* Water = "Water";
  static constexpr const char* UI = "UI";
  static constexpr const char* Baking = "Baking";
  static constexpr const char* Ground = "Ground";
  static constexpr const char* Model = "Model";
};

}  // namespace corvid
