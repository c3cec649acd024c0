#pragma once
// Nested skill records: hits, knock-back, hit areas, buffs, effect placement
// and the conditions of an event; the enumerations of the skill format.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/math/vector2.h"
#include "platform/math/vector3.h"
#include "skill/json_stream_work.h"
#include "skill/skill_cfg_base.h"

namespace corvid::Skill {

// Actors and displays belong to the playback runtime; records only point at them.
class Actor;
class LocalFxObject;
class SkillDisplay;

enum class NodeTargetType : int { FromTargetType = 0, Owner = 1, Other = 2 };
enum class FxTransformType : int { World = 0, FromAttackDir = 1 };
enum class AreaType : int { Target = 0, Circle = 1, Sector = 2, Rect = 3 };
enum class NodeConditionType : int { FlagID = 0 };

class KnockBackCfg : public SkillCfgBase {
 public:
  enum class KnockBackType : int { MoveBack = 0, FollowMotion = 1, ByWorldSpaceAngle = 2 };
  CORVID_SKILL_RECORD(KnockBackCfg)

  KnockBackType knockBackType = KnockBackType::MoveBack;
  bool IsPenetrate = false;
  float WorldSpaceAngleDegree = 0.0f;
  float knockBackSpeed = 30.0f;
  float knockBackDistance = 1.0f;

  // Starts the knock-back of `target` away from the knocker, along the
  // motion or at the world angle; with no direction, a random one.
  void OnKnockBack(Vector3 knockerPos, Actor* target, Vector3 motionDir) const;

  void ReadKeys(JsonFields& f) override;
};

// What happens to each actor that a skill hits.
class HitCfg : public SkillCfgBase {
 public:
  CORVID_SKILL_RECORD(HitCfg)
  HitCfg();

  FxTransformType TransformType = FxTransformType::World;
  std::optional<std::vector<int>> CombatEffectID;  // none is written as null
  bool isKnockback = false;
  int maxHurtCount = -1;  // -1: no limit
  NullableString hitEffectPrefab = std::string();  // empty or none: no effect
  float hitLogicDelayTime = 0.0f;
  NullableString hitAnimation = std::string("hit");
  Vector3 hitPosition;
  Vector3 hitEuler;
  Vector3 hitScale{1, 1, 1};
  float hitLifeTime = 10.0f;
  // Written only while isKnockback is true.
  std::unique_ptr<KnockBackCfg> knockBackCfg;

  // Shows the hit effect on `target` and starts its hit reaction (after
  // hitLogicDelayTime, less a negative passTime's lead). Nothing for a target
  // without a scene object.
  void DoHit(Actor* target, Vector3 attackerPos, Vector3 attackerMoveDir, float passTime, bool isPause,
             bool isPauseLast) const;

  void ReadKeys(JsonFields& f) override;
};

// A hit area. rect is (width across, length ahead); angle the full sector opening.
class AreaCheckCfg : public SkillCfgBase {
 public:
  using AreaType = Skill::AreaType;
  CORVID_SKILL_RECORD(AreaCheckCfg)

  AreaType areaType = AreaType::Circle;
  float radius = 2.0f;
  float angle = 120.0f;
  Vector2 rect{1, 1};
  Vector2 center;
  float euler = 0.0f;

  // Whether the actor lies in the area centred on `o` and facing `dir` (a
  // unit vector). In a sector, an apex inside the actor counts as inside.
  bool CheckIsInArea(Actor* actor, Vector3 o, Vector3 dir) const;

  void ReadKeys(JsonFields& f) override;
};

// The area test shared by attack events and explosion areas. The two differ
// only in a sector's first rule: an actor whose centre is on the apex
// (attacks) or whose body covers it (explosions) is inside.
bool ActorInArea(Actor* actor, Vector3 o, Vector3 dir, AreaType areaType, float radius, float angle, Vector2 rect,
                 bool apexInsideBody);
// The same test over a list, in order: `inside` is called for each actor in
// the area and returns false to stop the walk. Returns how many were walked.
int ActorsInArea(Actor* const* actors, int count, Vector3 o, Vector3 dir, AreaType areaType, float radius,
                 float angle, Vector2 rect, bool apexInsideBody, const std::function<bool(Actor*)>& inside);

// The six keys of a hit area, shared by AreaCheckCfg and AttackCircleEvent.
void ReadAreaKeys(JsonFields& f, AreaType& areaType, float& radius, float& angle, Vector2& rect, Vector2& center,
                  float& euler);

class BuffCfg : public SkillCfgBase {
 public:
  CORVID_SKILL_RECORD(BuffCfg)

  int BuffID = 0;
  NodeTargetType nodeTargetType = NodeTargetType::FromTargetType;
  std::vector<float> BuffParams;

  void ReadKeys(JsonFields& f) override;
};

// Where and how long an area effect is made. LocalEulerAngle is one angle about z.
class FxCreateRuleCfg : public SkillCfgBase {
 public:
  CORVID_SKILL_RECORD(FxCreateRuleCfg)

  NullableString PrefabPath = std::string();  // empty or none: no effect
  FxTransformType TransformType = FxTransformType::World;
  Vector3 LocalPosition;
  float LocalEulerAngle = 0.0f;
  Vector3 LocalScale{1, 1, 1};
  float MaxLifeTime = 3.0f;

  // One effect at parentPosition, turned by dir in FromAttackDir placement;
  // none for an empty path or a template that does not load.
  std::shared_ptr<LocalFxObject> CreateFx(Vector3 parentPosition, Vector3 dir, bool isOverrideMaxLife,
                                          float overrideMaxLifeTime) const;

  void ReadKeys(JsonFields& f) override;
};

class SkillCondition : public SkillCfgBase {
 public:
  CORVID_SKILL_RECORD(SkillCondition)

  NodeConditionType Type = NodeConditionType::FlagID;
  int ID = 0;

  void ReadKeys(JsonFields& f) override;
};

// The conditions of an event: carried and written, not evaluated by playback.
class SkillNodeConditions : public SkillCfgBase {
 public:
  CORVID_SKILL_RECORD(SkillNodeConditions)

  std::vector<std::unique_ptr<SkillCondition>> conditions;
  int Count() const { return int(conditions.size()); }
  SkillCondition& operator[](int i) { return *conditions[size_t(i)]; }
  const SkillCondition& operator[](int i) const { return *conditions[size_t(i)]; }

  void ReadKeys(JsonFields& f) override;
};

void Reflect(EnumBuilder<NodeTargetType>& b);
void Reflect(EnumBuilder<FxTransformType>& b);
void Reflect(EnumBuilder<AreaType>& b);
void Reflect(EnumBuilder<NodeConditionType>& b);
void Reflect(EnumBuilder<KnockBackCfg::KnockBackType>& b);
void Reflect(RecordBuilder<KnockBackCfg>& b);
void Reflect(RecordBuilder<HitCfg>& b);
void Reflect(RecordBuilder<AreaCheckCfg>& b);
void Reflect(RecordBuilder<BuffCfg>& b);
void Reflect(RecordBuilder<FxCreateRuleCfg>& b);
void Reflect(RecordBuilder<SkillCondition>& b);
void Reflect(RecordBuilder<SkillNodeConditions>& b);

}  // namespace corvid::Skill
