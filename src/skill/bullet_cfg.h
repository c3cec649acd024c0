#pragma once
// Bullet configurations and the actions a bullet runs when it is destroyed.
#include <memory>
#include <optional>

#include "platform/math/animation_curve.h"
#include "platform/math/vector3.h"
#include "platform/math/vector4.h"
#include "skill/runtime_held.h"
#include "skill/skill_cfg.h"

namespace corvid::Skill {

class BulletBase;
class CreateBulletEvent;
class Entity;

enum class BulletType : int { FollowTargetBullet = 0, DirectionalBullet = 1 };

// Base of destroy actions; its action does nothing.
class DestroyCfgBase : public SkillCfgBase {
 public:
  CORVID_SKILL_RECORD(DestroyCfgBase)
  // What a bullet does as it is destroyed (the name is the format's).
  virtual void OnDestory(Entity* destoryEntity, bool isPause, bool isPauseLast) const {}
};

class DestroyExplosionCfg : public DestroyCfgBase {
 public:
  CORVID_SKILL_RECORD(DestroyExplosionCfg)
  DestroyExplosionCfg();

  NullableString ExplosionFxPrefabPath;
  float FxLifeTime = 3.0f;
  Vector3 explosionFxOffset;
  Vector3 explosionFxEuler;
  Vector3 explosionFxScale{1, 1, 1};
  Vector3 explosionOffset;  // centre of the hit area relative to the bullet
  std::unique_ptr<AreaCheckCfg> areaCfg;
  std::unique_ptr<HitCfg> hitCfg;

  // The explosion effect, then a hit on every actor of the other sides in
  // the area (up to hitCfg's maxHurtCount, in pool order).
  void OnDestory(Entity* destoryEntity, bool isPause, bool isPauseLast) const override;

  void ReadKeys(JsonFields& f) override;
};

class BulletCfgBase : public SkillCfgBase {
 public:
  enum class DestroyEvent : int { None = 0, Explosion = 1 };
  BulletCfgBase();

  Vector3 bornLocalPosition;  // added to the owner's position, not rotated
  NodeTargetType nodeTargetType = NodeTargetType::FromTargetType;
  NullableString bulletFx;
  float MaxLifeTime = 10.0f;
  Vector3 bulletFxScale{1, 1, 1};
  std::unique_ptr<HitCfg> hitCfg;
  DestroyEvent destroyEvent = DestroyEvent::None;
  // Written only when present.
  std::unique_ptr<DestroyCfgBase> destroyCfg;

  // Not serialised, not owned.
  CreateBulletEvent* bindBulletEvent = nullptr;
  HeldRef<Actor> PreviewTarget;

  // Editor handler after destroyEvent changed: Explosion makes a new explosion
  // record, None removes the record, other values change nothing.
  void OnDestroyEventChange(int newValue);

  // Launches a bullet of `bulletType` from `skillOwner` and lets it catch up
  // passTime, the part of the launching step after the event's start. None
  // for an owner without a scene object or a bullet that cannot be made.
  // The configuration must outlive the bullet (BulletManager::Clear first).
  std::shared_ptr<BulletBase> CreateBullet(Actor* skillOwner, Actor* target, BulletType bulletType, float passTime);

  void ReadKeys(JsonFields& f) override;
};

class FollowTargetBulletCfg : public BulletCfgBase {
 public:
  CORVID_SKILL_RECORD(FollowTargetBulletCfg)

  float bornSpeed = 1.0f;
  float acceleration = 1.0f;

  void ReadKeys(JsonFields& f) override;
};

class DirectionalBulletCfg : public BulletCfgBase {
 public:
  CORVID_SKILL_RECORD(DirectionalBulletCfg)
  DirectionalBulletCfg();

  float maxDistance = 10.0f;
  float EulerAngle = 0.0f;  // degrees about z
  // Travelled fraction over life fraction; none writes an empty curve object.
  std::optional<AnimationCurve> curve;
  Vector4 ColliderST;  // width, length, sideways offset, forward offset

  void ReadKeys(JsonFields& f) override;
};

// A new configuration of the given type bound to `owner`, or none for a type
// other than the two kinds.
std::unique_ptr<BulletCfgBase> NewBulletCfg(BulletType type, CreateBulletEvent* owner);

// Defined for completeness; it has no JSON form and nothing uses it.
struct BulletCreateRuleCfg {
  enum class BornType : int { StaticPosition = 0, RandomRange = 1, AvgAxisRange = 2 };
  BornType bornType = BornType::StaticPosition;
  Vector3 localBornPosition;
  Vector3 localBornPositionSize;
  float fireStep = 1.0f;
  int maxBornPerTimeCount = 1;
};

void Reflect(EnumBuilder<BulletType>& b);
void Reflect(EnumBuilder<BulletCfgBase::DestroyEvent>& b);
void Reflect(EnumBuilder<BulletCreateRuleCfg::BornType>& b);
void Reflect(RecordBuilder<DestroyCfgBase>& b);
void Reflect(RecordBuilder<DestroyExplosionCfg>& b);
void Reflect(RecordBuilder<BulletCfgBase>& b);
void Reflect(RecordBuilder<FollowTargetBulletCfg>& b);
void Reflect(RecordBuilder<DirectionalBulletCfg>& b);
void Reflect(RecordBuilder<BulletCreateRuleCfg>& b);

}  // namespace corvid::Skill
