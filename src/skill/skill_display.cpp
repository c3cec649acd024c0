/*
 * Plays a skill config over time for one owner. Setting a config builds one runtime entry per
 * configured event; each OnUpdate then advances the clock and hands the enabled events the same
 * step, with the entry that holds their running state. Dispose ends the entities those entries
 * control and takes the display out of the pool. The local variant also picks its target or
 * position from the config at every refresh.
 */
#include "skill/skill_display.h"

#include <algorithm>

#include "skill/entity.h"
#include "skill/finite_step.h"

namespace corvid::Skill {

void SkillDisplay::SetDisplayConfig(SkillDisplayConfig* config) {
  // Setting the same pointer again does not restart playback; after editing a config in place,
  // call RefreshSkillEvents.
  if (config == display_config_) return;
  display_config_ = config;
  RefreshSkillEvents();
}

std::unique_ptr<SkillEventRefData> SkillDisplay::NewSkillEventRefData() {
  return std::make_unique<SkillEventRefData>();
}

void SkillDisplay::RefreshSkillEvents() {
  ClearControlObjects();
  if (display_config_ == nullptr) return;
  Events.clear();
  Events.reserve(display_config_->Events.size());
  for (const auto& event : display_config_->Events) {
    auto ref = NewSkillEventRefData();
    ref->isEffective = false;
    // A raw pointer into the config, which must outlive this list or be replaced through a
    // refresh.
    ref->eventConfig = event.get();
    Events.push_back(std::move(ref));
  }
  PassTime = LastPassTime = 0.0f;
  clock_ = 0.0;
}

void SkillDisplay::ClearControlObjects() {
  for (auto& ref : Events) {
    if (!ref) continue;
    // Disposing may reach back into this list (an effect's owner state): take it first.
    auto entities = std::move(ref->entitiesUnderControl);
    ref->entitiesUnderControl.clear();
    for (auto& e : entities) {
      if (e) e->Dispose();
    }
  }
}

bool SkillDisplay::OnUpdate(float deltaTime, bool isPause, bool isPauseLast) {
  if (display_config_ == nullptr) return false;
  deltaTime = FiniteStep(deltaTime);
  const float last = LastPassTime;
  // PassTime changed from outside wins: with clock_ at 5 and PassTime set to 2, a step of 0.5
  // gives 2.5. Comparing as float keeps the clock's extra precision when nothing was changed.
  if (float(clock_) != PassTime) clock_ = PassTime;
  clock_ += double(deltaTime);
  PassTime = float(clock_);
  SkillUpdateParam param;
  param.Owner = SkillOwnerInstance.Get();
  param.Targets = &Targets;
  param.DeltaTime = deltaTime;
  param.PastTime = std::max(0.0f, PassTime);
  param.LastPastTime = last;
  param.IsPause = isPause;
  param.IsPauseLast = isPauseLast;
  param.Display = this;
  const size_t count = Events.size();
  // An event may refresh or dispose this display while it acts: check the list each time.
  for (size_t i = 0; i < count && i < Events.size() && !isDisposed; ++i) {
    SkillEventRefData* ref = Events[i].get();
    SkillEventBase* event = ref ? ref->eventConfig : nullptr;
    if (event == nullptr || !event->Enable()) continue;
    param.refData = ref;
    event->OnUpdate(param);
  }
  // Uses the member, not the step's own value: if an event refreshed the display, both times stay
  // 0.
  LastPassTime = PassTime;
  return true;
}

void SkillDisplay::Dispose() {
  if (isDisposed) return;
  // Set before the teardown, so a nested Dispose returns at once and a running OnUpdate stops its
  // walk.
  isDisposed = true;
  // A newer display the owner plays stays bound to it.
  if (Actor* owner = SkillOwnerInstance.Get(); owner && owner->bindSkillDisplay == this) owner->bindSkillDisplay = nullptr;
  for (auto& m : tempMaterials) {
    if (m) Object::Destroy(m.get());
  }
  tempMaterials.clear();
  ClearControlObjects();
  Pool.Remove(this);
  LetGo();
}

std::shared_ptr<LocalSkillDisplay> LocalSkillDisplay::Create(Actor* skillOwnerInstance, SkillDisplayConfig* config) {
  if (skillOwnerInstance == nullptr) return nullptr;
  auto display = MakeHeld<LocalSkillDisplay>();
  display->SetDisplayConfig(config);
  display->SkillOwnerInstance = skillOwnerInstance;
  skillOwnerInstance->bindSkillDisplay = display.get();
  Pool.Insert(display.get());
  return display;
}

std::unique_ptr<SkillEventRefData> LocalSkillDisplay::NewSkillEventRefData() {
  return std::make_unique<LocalSkillEventRefData>();
}

void LocalSkillDisplay::RefreshSkillEvents() {
  SkillDisplay::RefreshSkillEvents();
  auto* config = dynamic_cast<LocalSkillDisplayConfig*>(DisplayConfig());
  if (config == nullptr) return;
  switch (config->SelectTargetType) {
    case LocalSkillDisplayConfig::TargetType::Enemy:
    case LocalSkillDisplayConfig::TargetType::Friend:
      // The position is taken once, at refresh, and does not follow the unit; with no unit,
      // SelectPosition keeps its earlier value.
      Target = config->SelectUnit;
      if (Actor* target = Target.Get()) SelectPosition = target->Position();
      break;
    case LocalSkillDisplayConfig::TargetType::Position:
      Target = nullptr;
      SelectPosition = config->SelectPosition;
      break;
  }
}

}  // namespace corvid::Skill
