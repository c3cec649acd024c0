#include "skill/bullet_cfg.h"

#include "skill/skill_json.h"

namespace corvid::Skill {

using J = JsonStreamWork;

// ---- DestroyExplosionCfg ----

DestroyExplosionCfg::DestroyExplosionCfg()
    : areaCfg(std::make_unique<AreaCheckCfg>()), hitCfg(std::make_unique<HitCfg>()) {}

void DestroyExplosionCfg::WriteKeys(JsonWriter& w) const {
  w.Key("ExplosionFxPrefabPath"); J::WriteString(w, ExplosionFxPrefabPath);
  w.Key("FxLifeTime"); J::WriteFloat(w, FxLifeTime);
  w.Key("explosionFxOffset"); J::Vector3ToJson(w, explosionFxOffset);
  w.Key("explosionFxEuler"); J::Vector3ToJson(w, explosionFxEuler);
  w.Key("explosionFxScale"); J::Vector3ToJson(w, explosionFxScale);
  w.Key("explosionOffset"); J::Vector3ToJson(w, explosionOffset);
  w.Key("areaCfg");
  WriteRecord(w, areaCfg);
  w.Key("hitCfg");
  WriteRecord(w, hitCfg);
}

void DestroyExplosionCfg::ReadKeys(JsonFields& f) {
  ExplosionFxPrefabPath = f.String("ExplosionFxPrefabPath", std::string());
  FxLifeTime = f.Float("FxLifeTime", 3);
  explosionFxOffset = f.Vec3("explosionFxOffset");
  explosionFxEuler = f.Vec3("explosionFxEuler");
  explosionFxScale = f.Vec3("explosionFxScale");
  explosionOffset = f.Vec3("explosionOffset");
  if (!areaCfg) areaCfg = std::make_unique<AreaCheckCfg>();
  f.Nested("areaCfg", *areaCfg);
  if (!hitCfg) hitCfg = std::make_unique<HitCfg>();
  f.Nested("hitCfg", *hitCfg);
}

// ---- BulletCfgBase ----

BulletCfgBase::BulletCfgBase() : hitCfg(std::make_unique<HitCfg>()) {}

void BulletCfgBase::OnDestroyEventChange(int newValue) {
  if (newValue == int(DestroyEvent::Explosion))
    destroyCfg = std::make_unique<DestroyExplosionCfg>();
  else if (newValue == int(DestroyEvent::None))
    destroyCfg.reset();
}

void BulletCfgBase::WriteKeys(JsonWriter& w) const {
  w.Key("bornLocalPosition"); J::Vector3ToJson(w, bornLocalPosition);
  w.Key("nodeTargetType").Int(int(nodeTargetType));
  w.Key("bulletFx"); J::WriteString(w, bulletFx);
  w.Key("MaxLifeTime"); J::WriteFloat(w, MaxLifeTime);
  w.Key("bulletFxScale"); J::Vector3ToJson(w, bulletFxScale);
  w.Key("hitCfg");
  WriteRecord(w, hitCfg);
  w.Key("destroyEvent").Int(int(destroyEvent));
  if (destroyCfg) {
    w.Key("destroyCfg");
    destroyCfg->Serialize(w);
  }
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
    if (destroyEvent == DestroyEvent::Explosion) destroyCfg = std::make_unique<DestroyExplosionCfg>();
  } else {
    destroyEvent = DestroyEvent::None;
  }
  if (destroyCfg) f.Nested("destroyCfg", *destroyCfg);
}

// ---- FollowTargetBulletCfg ----

void FollowTargetBulletCfg::WriteKeys(JsonWriter& w) const {
  w.Key("bornSpeed"); J::WriteFloat(w, bornSpeed);
  w.Key("acceleration"); J::WriteFloat(w, acceleration);
  BulletCfgBase::WriteKeys(w);
}

void FollowTargetBulletCfg::ReadKeys(JsonFields& f) {
  bornSpeed = f.Float("bornSpeed", 1);
  acceleration = f.Float("acceleration", 1);
  BulletCfgBase::ReadKeys(f);
}

// ---- DirectionalBulletCfg ----

DirectionalBulletCfg::DirectionalBulletCfg() : curve(AnimationCurve{Keyframe(0, 0, 1, 1), Keyframe(1, 1, 1, 1)}) {}

void DirectionalBulletCfg::WriteKeys(JsonWriter& w) const {
  w.Key("maxDistance"); J::WriteFloat(w, maxDistance);
  w.Key("EulerAngle"); J::WriteFloat(w, EulerAngle);
  w.Key("curve"); J::CurveToJson(w, curve ? &*curve : nullptr);
  w.Key("ColliderST"); J::Vector4ToJson(w, ColliderST);
  BulletCfgBase::WriteKeys(w);
}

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
  if (cfg) cfg->bindBulletEvent = owner;
  return cfg;
}

}  // namespace corvid::Skill
