#pragma once
// Bullets: entities launched by a CreateBulletEvent that fly by themselves.
// A homing bullet (FollowTargetBullet) accelerates towards its target actor
// and hits it on arrival; a directional bullet (DirectionalBullet) travels a
// fixed world direction along a distance curve and hits every actor its
// swept box crosses, nearest first, up to hitCfg's maxHurtCount. A bullet
// may explode as it is destroyed (DestroyExplosionCfg). Every live bullet is
// in BulletBase::Pool; BulletManager steps them. The actors a bullet points
// at stay readable while it lives; its configuration is the host's and must
// outlive it. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "skill/bullet_cfg.h"
#include "skill/entity.h"

namespace corvid::Skill {

class BulletBase : public Entity {
 public:
  using Entity::Dispose;
  static inline OrderlessPool<BulletBase> Pool;

  std::shared_ptr<Actor> Creater;  // the owner that launched it
  std::shared_ptr<Actor> Target;   // may be none
  // When true the manager does not step the bullet (nothing here sets it).
  bool isUnderSkillControl = false;
  Vector3 BornPosition;
  float PassTime = 0.0f;
  float MaxLifeTime = 0.0f;

  Actor* GetCreater() const { return Creater.get(); }
  Actor* GetTarget() const { return Target.get(); }
  Vector3 Position() const;

  virtual void DoDestroyBullet(float deltaTime, bool isPause, bool isPauseLast);
  virtual void OnPrepare();
  // True while the bullet lives; false once it has disposed itself.
  virtual bool OnUpdate(float deltaTime, bool isPause, bool isPauseLast);

 protected:
  void Dispose(bool disposing) override;
};

class LocalBulletBase : public BulletBase {
 public:
  BulletCfgBase* BulletCfg = nullptr;  // the configuration it was launched from

  // None for an empty path, a template that does not load, or a type other
  // than the two kinds (logged).
  static std::shared_ptr<LocalBulletBase> CreateFromPrefabPath(const std::string& prefabPath, Actor* owner,
                                                               Actor* target, BulletType bulletType,
                                                               BulletCfgBase* bulletCfg);
  static std::shared_ptr<LocalBulletBase> CreateFromPrefab(const ObjectTemplate* prefab, Actor* owner, Actor* target,
                                                           BulletType bulletType, BulletCfgBase* bulletCfg);

  // Placed under SkillSceneData::EffectRoot when there is one.
  void InitData(const ObjectTemplate* prefab) override;
  // Explodes first when the configuration says so.
  void DoDestroyBullet(float deltaTime, bool isPause, bool isPauseLast) override;
};

class FollowTargetBullet : public LocalBulletBase {
 public:
  Vector3 targetPos;
  float curSpeed = 0.0f;

  void InitData(const ObjectTemplate* prefab) override;
  void OnPrepare() override;
  bool OnUpdate(float deltaTime, bool isPause, bool isPauseLast) override;
};

struct DirectionalCheckTemper {
  Actor* actor = nullptr;
  float distance = 0.0f;
  int poolIndex = 0;  // orders equal distances the same way every run
};

class DirectionalBullet : public LocalBulletBase {
 public:
  std::vector<Actor*> hitedActors;
  // Working values shared by every directional bullet.
  static inline int curCheckCount = 0;
  static inline std::vector<DirectionalCheckTemper> directionalCheckTempers;

  void InitData(const ObjectTemplate* prefab) override;
  bool OnUpdate(float deltaTime, bool isPause, bool isPauseLast) override;

  // While a pass of the manager runs, the candidates come from a grid of the
  // actors built once for the pass (positions do not change during it);
  // outside one every actor is tested. Both give the same candidates.
  static void BeginBroadPhase();
  static void EndBroadPhase();

 private:
  bool WasHit(const Actor* actor) const;
  // Keeps the hit actors' memory, so that a later actor at a freed address
  // is not taken for one already hit.
  std::vector<std::shared_ptr<Actor>> keepHit_;
};

}  // namespace corvid::Skill
