/*
 * Builds bullet configurations and fills them from JSON. NewBulletCfg picks the concrete record
 * for a bullet type, and ReadKeys then fills it key by key; the derived bullets read their own
 * keys before passing the same fields on to BulletCfgBase. Nested records have to exist before
 * they are read into, so destroyEvent is settled before destroyCfg is read.
 */
#include "skill/bullet_cfg.h"

#include "skill/skill_json.h"

namespace corvid::Skill {

using J = JsonStreamWork;

// ---- DestroyExplosionCfg ----

DestroyExplosionCfg::DestroyExplosionCfg()
    : areaCfg(std::make_unique<AreaCheckCfg>()), hitCfg(std::make_unique<HitCfg>()) {}

void DestroyExplosionCfg::ReadKeys(JsonFields& f) {
  ExplosionFxPrefabPath = f.String("ExplosionFxPrefabPath", std::string());
  FxLifeTime = f.Float("FxLifeTime", 3);
  explosionFxOffset = f.Vec3("explosionFxOffset");
  explosionFxEuler = f.Vec3("explosionFxEuler");
  explosionFxScale = f.Vec3("explosionFxScale");
  explosionOffset = f.Vec3("explosionOffset");
  // The constructor makes both records, but the members are public and can be reset; Nested is
  // given a reference, so there must be a record here.
  if (!areaCfg) areaCfg = std::make_unique<AreaCheckCfg>();
  f.Nested("areaCfg", *areaCfg);
  if (!hitCfg) hitCfg = std::make_unique<HitCfg>();
  f.Nested("hitCfg", *hitCfg);
}

// ---- BulletCfgBase ----

BulletCfgBase::BulletCfgBase() : hitCfg(std::make_unique<HitCfg>()) {}

void BulletCfgBase::OnDestroyEventChange(int newValue) {
  // Picking Explosion again also replaces the record, so values edited in the old one are dropped.
  if (newValue == int(DestroyEvent::Explosion))
    destroyCfg = std::make_unique<DestroyExplosionCfg>();
  else if (newValue == int(DestroyEvent::None))
    destroyCfg.reset();
}

void BulletCfgBase::ReadKeys(JsonFields& f) {
  bornLocalPosition = f.Vec3("bornLocalPosition");
  nodeTargetType = f.Enum("nodeTargetType", NodeTargetType::FromTargetType);
  bulletFx = f.String("bulletFx", std::string());
  MaxLifeTime = f.Float("MaxLifeTime", 0);
  bulletFxScale = f.Vec3("bulletFxScale");
  if (!hitCfg) hitCfg = std::make_unique<HitCfg>();
  f.Nested("hitCfg", *hitCfg);
  if (f.Has("destroyEvent")) {
    destroyEvent = f.Enum("destroyEvent", DestroyEvent::None);
    // A fresh record each time, so nothing from an earlier read survives in it.
    if (destroyEvent == DestroyEvent::Explosion) destroyCfg = std::make_unique<DestroyExplosionCfg>();
  } else {
    destroyEvent = DestroyEvent::None;
  }
  // Runs after the choice above, because a new explosion record would otherwise keep its defaults.
  if (destroyCfg) f.Nested("destroyCfg", *destroyCfg);
}

// ---- FollowTargetBulletCfg ----

void FollowTargetBulletCfg::ReadKeys(JsonFields& f) {
  bornSpeed = f.Float("bornSpeed", 1);
  acceleration = f.Float("acceleration", 1);
  BulletCfgBase::ReadKeys(f);
}

// ---- DirectionalBulletCfg ----

DirectionalBulletCfg::DirectionalBulletCfg() : curve(AnimationCurve{Keyframe(0, 0, 1, 1), Keyframe(1, 1, 1, 1)}) {}

void DirectionalBulletCfg::ReadKeys(JsonFields& f) {
  maxDistance = f.Float("maxDistance", 10);
  EulerAngle = f.Float("EulerAngle", 0);
  curve = f.Curve("curve");
  ColliderST = f.Vec4("ColliderST");
  BulletCfgBase::ReadKeys(f);
}

std::unique_ptr<BulletCfgBase> NewBulletCfg(BulletType type, CreateBulletEvent* owner) {
  std::unique_ptr<BulletCfgBase> cfg;
  if (type == BulletType::FollowTargetBullet)
    cfg = std::make_unique<FollowTargetBulletCfg>();
  else if (type == BulletType::DirectionalBullet)
    cfg = std::make_unique<DirectionalBulletCfg>();
  // A type that matches neither branch leaves cfg empty, and the caller gets null.
  if (cfg) cfg->bindBulletEvent = owner;
  return cfg;
}

}  // namespace corvid::Skill
