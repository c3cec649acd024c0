#pragma once
// The root of a skill file: skill-wide values and the ordered timeline events.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/json_document.h"
#include "platform/math/vector3.h"
#include "skill/skill_event.h"

namespace corvid::Skill {

class SkillDisplayConfig : public SkillCfgBase {
 public:
  NullableString SkillOwnerPrefab;  // asset path of the owner's object template
  float SkillPreviewTime = 3.0f;
  float AttackMinDistance = 0.0f;
  float AttackMaxDistance = 0.0f;
  std::vector<std::unique_ptr<SkillEventBase>> Events;

  std::string_view CurationType() const override { return "SkillDisplayConfig"; }

  // A new event of the named type (exact match), or none.
  virtual std::unique_ptr<SkillEventBase> CreateSkillEvent(std::string_view eventCurationType) const = 0;
  // Takes the event, makes this display its parent and appends it; none is ignored.
  SkillEventBase* AddEvent(std::unique_ptr<SkillEventBase> event);

  // Editor hooks: the same-named hook of every enabled event, in order.
  void OnGameViewUpdate(SkillDisplay* display, bool isPlaying, bool isPause, bool isPauseLast, int curSelectID);
  void OnGizmoUpdate(SkillDisplay* display, bool isPlaying, bool isPause, bool isPauseLast, int curSelectID);

  void ReadKeys(JsonFields& f) override;
};

class LocalSkillDisplayConfig : public SkillDisplayConfig {
 public:
  enum class TargetType : int { Enemy = 0, Friend = 1, Position = 2 };
  CORVID_SKILL_RECORD(LocalSkillDisplayConfig)

  TargetType SelectTargetType = TargetType::Enemy;
  HeldRef<Actor> SelectUnit;        // not serialised, not owned
  Vector3 SelectPosition{5, 0, 0};  // not serialised

  std::unique_ptr<SkillEventBase> CreateSkillEvent(std::string_view eventCurationType) const override;

  void WriteKeys(JsonWriter& w) const override;
  void ReadKeys(JsonFields& f) override;
};

// Makes the condition record that every new event receives.
class SkillSystemSetting {
 public:
  virtual ~SkillSystemSetting() = default;
  virtual std::unique_ptr<SkillNodeConditions> NewSkillNodeConditions() const = 0;
  // The registered setting (none until one is created). Main thread only.
  static inline std::unique_ptr<SkillSystemSetting> Instance;
};

class LocalSkillSystemSetting : public SkillSystemSetting {
 public:
  // Makes the setting, registers it as the Instance and returns it.
  static LocalSkillSystemSetting* Create();
  std::unique_ptr<SkillNodeConditions> NewSkillNodeConditions() const override {
    return std::make_unique<SkillNodeConditions>();
  }
};

void Reflect(EnumBuilder<LocalSkillDisplayConfig::TargetType>& b);
void Reflect(RecordBuilder<SkillDisplayConfig>& b);
void Reflect(RecordBuilder<LocalSkillDisplayConfig>& b);

// The largest skill display read. Displays are kilobytes; the bound keeps a
// runaway file from costing gigabytes (reading one costs about four times its
// size: the text, its parsed form and the display).
inline constexpr uint64_t kMaxSkillDisplayBytes = uint64_t{32} << 20;
// "N bytes; a skill display holds at most ..." for a text or file past it.
std::string SkillDisplayTooLarge(uint64_t bytes);

// Reads a whole skill file: parse the text, then Deserialize a new display.
// Raises JsonParseError (its message prefixed with `source` when given) or
// SkillFormatError (its path names the value at fault from the root; a text
// past kMaxSkillDisplayBytes is refused unparsed).
std::unique_ptr<LocalSkillDisplayConfig> ReadSkillDisplay(std::string_view text, std::string_view source = {});
// The same from a parsed document's root, for a reader that also looks at it.
std::unique_ptr<LocalSkillDisplayConfig> ReadSkillDisplay(JsonView root);
// The display as JSON text; indent 0 writes compact text.
std::string WriteSkillDisplay(const SkillDisplayConfig& display, int indent = 2);

}  // namespace corvid::Skill
