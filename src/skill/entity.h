#pragma once
// Entities of the skill system: plain objects that each own one scene object
// made from an object template whose root carries an EntityBehaviour. Actors
// cast and receive skills and can be knocked back; effect objects live for a
// while and are then disposed. Each kind keeps every live member in its
// static Pool. The runtime holds an entity from its Create until Dispose (see
// RuntimeHeld); Dispose destroys the scene object. An entity made from a
// template without EntityBehaviour has no root: it is registered and does
// nothing. Main thread only.
#include <memory>
#include <string>
#include <string_view>

#include "platform/math/quaternion.h"
#include "platform/math/vector3.h"
#include "platform/core/object.h"
#include "platform/core/scene.h"
#include "skill/entity_behaviour.h"
#include "skill/orderless_pool.h"
#include "skill/runtime_held.h"

namespace corvid::Skill {

class SkillDisplay;
class SkillEventRefData;

class Entity : public OrderLessObj, public RuntimeHeld {
 public:
  enum class Group : int { Friend = 0, Enemy = 1, Nature = 2 };

  Group group = Group::Nature;
  int EntityIndex = 0;  // carried; not used
  Handle<EntityBehaviour> RootNode;
  bool isDisposed = false;

  ~Entity() override;
  // Runs Dispose(true) once.
  void Dispose();
  // Replaces the root: the old root component is destroyed (its object stays
  // in the scene), a copy of `prefab` is made and named after it, and its
  // EntityBehaviour becomes the root, whose registry is then built. A copy
  // without EntityBehaviour is destroyed.
  virtual void InitData(const ObjectTemplate* prefab);
  virtual void OnGizmoUpdate() {}

  SceneObject* GetSceneObject() const;  // the root's object, or none
  // The root's transform, or none. Kept from InitData until the root goes
  // (the root clears it as it is destroyed): area tests read it for every
  // actor, and the handle's own check is a load from elsewhere in memory.
  // RootNode is set by InitData only.
  Transform* GetTransform() const { return rootTransform_; }

  // On the root, with fade time 0.1; nothing without a root.
  void PlayAnimation(std::string_view animationNode, std::string_view animationName, float passTime, float speed);
  void UpdateParticle(float passTime, bool isPause, bool isPauseLast);
  // The idle return of an actor that plays no skill: a state that has ended
  // and does not loop gives way to "idle"; a pause freezes every layer.
  void UpdateAnimation(float deltaTime, bool isPause, bool isPauseLast);

 protected:
  virtual void Dispose(bool disposing);

 private:
  friend class EntityBehaviour;
  void SetRoot(EntityBehaviour* root);  // none: no root
  Transform* rootTransform_ = nullptr;
};

struct KnockbackState {
  bool isKnockbacking = false;
  bool isPenetrate = false;  // carried; no effect on the motion
  float knockbackPassTime = 0.0f;
  float knockbackTotalDistance = 0.0f;
  Vector3 knockbackVelocity;  // distance per second
  Vector3 knockbackBeginPos;
};

class Actor : public Entity {
 public:
  using Entity::Dispose;
  static inline OrderlessPool<Actor> Pool;

  // A LocalActor's body radius: half the larger side of the root's rectangle;
  // 0 until known, and 0 for every other kind of actor. Declared here, next
  // to the root it goes with, because area tests read both for every actor.
  float radius = 0.0f;
  bool IsInitBounds = false;  // a LocalActor's radius has been taken

  // The display this actor plays; none when idle. The actor disposes it with itself.
  SkillDisplay* bindSkillDisplay = nullptr;
  KnockbackState knockbackState;

  // Gives a root without a collider a capsule (height 0, radius 0.5).
  virtual void CheckAndCreateActorCollider();
  // The root's object name, or "null_actor".
  std::string ToString() const;

  // The root's world position ((0, 0, 0) without a root); setting it without a root does nothing.
  Vector3 Position() const;
  void SetPosition(Vector3 position);

  void DoKnockBack(Vector3 velocity, float distance, bool isPenetrate);
  // Moves along the knock-back and ends it once the distance is covered (or
  // at once for a zero velocity). Time never runs below the start.
  void UpdateKnockBack(float deltaTime, bool isPause, bool isPauseLast);

 protected:
  void Dispose(bool disposing) override;
};

class LocalActor : public Actor {
 public:
  // Its radius and IsInitBounds are declared in Actor.

  // None without a template (or for an empty path, or a path that does not load).
  static std::shared_ptr<LocalActor> CreateFromPrefab(const ObjectTemplate* prefab, Group group);
  static std::shared_ptr<LocalActor> CreateFromPrefabPath(const std::string& prefabPath, Group group);

  // Placed under SkillSceneData::ModelRoot when there is one.
  void InitData(const ObjectTemplate* prefab) override;
  // The radius from the root's rectangle transform, once; no collider is added.
  void CheckAndCreateActorCollider() override;
};

class FxObject : public Entity {
 public:
  using Entity::Dispose;
  static inline OrderlessPool<FxObject> Pool;

  // Owned by a timeline event, which steps it; the manager leaves it alone.
  bool isUnderSkillControl = false;
  SkillEventRefData* SkillEventRef = nullptr;  // the per-event state that owns it
  float MaxLifeTime = 3.0f;
  float PassTime = 0.0f;

 protected:
  void Dispose(bool disposing) override;
};

class LocalFxObject : public FxObject {
 public:
  static std::shared_ptr<LocalFxObject> CreateFromPrefab(const ObjectTemplate* prefab);
  static std::shared_ptr<LocalFxObject> CreateFromPrefabPath(const std::string& prefabPath);

  // Placed under SkillSceneData::EffectRoot when there is one.
  void InitData(const ObjectTemplate* prefab) override;
};

}  // namespace corvid::Skill
