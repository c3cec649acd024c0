#pragma once
// A skill display plays one skill configuration for one owner actor: every
// update it moves its clock and lets each enabled timeline event act, with
// the per-event state of this play. Every live display is in Pool; the
// owner's bindSkillDisplay points back at it while it plays.
//
// Ownership: the runtime holds a display from Create until Dispose (see
// RuntimeHeld); the display keeps its owner and target actors' memory while
// it lives (a disposed actor does nothing). The configuration is the host's
// and must outlive the display (the display only points at it). Main thread
// only.
#include <memory>
#include <vector>

#include "platform/render/material.h"
#include "platform/math/vector3.h"
#include "skill/orderless_pool.h"
#include "skill/runtime_held.h"
#include "skill/skill_display_config.h"

namespace corvid::Skill {

class Actor;
class Entity;
class SkillDisplay;
class SkillEventRefData;

// What one event step receives.
struct SkillUpdateParam {
  Actor* Owner = nullptr;
  std::vector<Actor*>* Targets = nullptr;  // the display's list
  float DeltaTime = 0.0f;
  float PastTime = 0.0f;      // the display's clock after this step, never below 0
  float LastPastTime = 0.0f;  // its clock after the previous step
  bool IsPause = false;
  bool IsPauseLast = false;
  SkillDisplay* Display = nullptr;
  SkillEventRefData* refData = nullptr;
};

// The state of one event in one display.
class SkillEventRefData {
 public:
  virtual ~SkillEventRefData() = default;
  SkillEventBase* eventConfig = nullptr;
  bool isEffective = false;
  Vector3 beginPosition;
  Vector3 beginRotation;  // Euler angles
  Vector3 beginScale{1, 1, 1};
  // Entities this event made and disposes; a slot may be empty.
  std::vector<std::shared_ptr<Entity>> entitiesUnderControl;
};

class LocalSkillEventRefData : public SkillEventRefData {};

class SkillDisplay : public OrderLessObj, public RuntimeHeld {
 public:
  using UpdateParam = SkillUpdateParam;
  static inline OrderlessPool<SkillDisplay> Pool;

  // Materials made for this display; destroyed with it.
  std::vector<std::shared_ptr<Material>> tempMaterials;
  std::vector<std::unique_ptr<SkillEventRefData>> Events;  // one per configuration event, same order
  // Read as none once their actors are disposed.
  HeldRef<Actor> SkillOwnerInstance;
  HeldRef<Actor> Target;
  std::vector<Actor*> Targets;  // filled by the host; some events read it
  float PassTime = 0.0f;
  float LastPassTime = 0.0f;
  bool isDisposed = false;

  SkillDisplayConfig* DisplayConfig() const { return display_config_; }
  // A configuration other than the current one refreshes the events.
  void SetDisplayConfig(SkillDisplayConfig* config);

  // One step of the clock and of every enabled event; false without a
  // configuration. Steps may be negative: the clock runs back, and events
  // see it clamped at 0.
  bool OnUpdate(float deltaTime, bool isPause, bool isPauseLast);
  // Disposes the controlled entities, rebuilds the per-event states and puts
  // the clock back to 0.
  virtual void RefreshSkillEvents();
  void ClearControlObjects();
  // Unbinds the owner, destroys the materials, disposes the controlled
  // entities and leaves Pool. Once.
  void Dispose();
  virtual std::unique_ptr<SkillEventRefData> NewSkillEventRefData();

 private:
  SkillDisplayConfig* display_config_ = nullptr;
  // PassTime summed in double: a float sum of 60 steps of 1/60 s falls short
  // of 1.0 and an event at 1.0 s would act a frame late. A host that sets
  // PassTime by hand moves this clock with it.
  double clock_ = 0.0;
};

class LocalSkillDisplay : public SkillDisplay {
 public:
  Vector3 SelectPosition;  // the chosen target point

  // Binds a new display to `skillOwnerInstance` and registers it; none without an owner.
  static std::shared_ptr<LocalSkillDisplay> Create(Actor* skillOwnerInstance, SkillDisplayConfig* config);

  // Then takes the target from the configuration's SelectTargetType.
  void RefreshSkillEvents() override;
  std::unique_ptr<SkillEventRefData> NewSkillEventRefData() override;
};

}  // namespace corvid::Skill
