/*
 * Ties plain actor and effect objects to copies of object templates placed in the scene. The
 * factories make the object, let InitData instantiate the template and take its EntityBehaviour as
 * root, and then enter it in the static pool; animation and particle calls go through that root.
 * Entity and root point at each other, and SetRoot keeps the handle, the cached transform and the
 * back pointer in step. The public Dispose runs the virtual one, where actors and effects also
 * leave their pools, and then gives up the runtime's hold.
 */
#include "skill/entity.h"

#include <cmath>

#include "platform/physics/collider.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/ui/rect_transform.h"
#include "resources/resource_api_adapter.h"
#include "skill/finite_step.h"
#include "skill/skill_display.h"
#include "skill/skill_play_observer.h"
#include "skill/skill_scene_data.h"

namespace corvid::Skill {

// --- Entity ---

void Entity::Dispose() {
  if (isDisposed) return;
  // Set before the virtual call, so that a Dispose reached again from inside the teardown returns
  // at once. LetGo comes last because the runtime's hold may be the last one, and no member is
  // touched after it.
  isDisposed = true;
  Dispose(true);
  LetGo();
}

// Only unlinks the root, so that the component does not keep a pointer to a freed entity; the
// scene object is destroyed by Dispose, not here.
Entity::~Entity() { SetRoot(nullptr); }

void Entity::SetRoot(EntityBehaviour* root) {
  // The old root is released only while it still names this entity; one that has since been given
  // to another owner keeps that link.
  if (EntityBehaviour* old = RootNode.Get(); old && old->owner_ == this) old->owner_ = nullptr;
  RootNode = root;
  rootTransform_ = root ? root->GetTransform() : nullptr;
  if (root) root->owner_ = this;
}

void Entity::Dispose(bool disposing) {
  // The object is found through RootNode, so it must be destroyed before the root is cleared; the
  // other way round it would stay in the scene.
  if (SceneObject* o = GetSceneObject()) Object::Destroy(o);
  SetRoot(nullptr);
}

SceneObject* Entity::GetSceneObject() const {
  EntityBehaviour* root = RootNode.Get();
  return root ? root->GetSceneObject() : nullptr;
}

void Entity::InitData(const ObjectTemplate* prefab) {
  if (EntityBehaviour* old = RootNode.Get()) Object::Destroy(old);
  SetRoot(nullptr);
  SceneObject* copy = nullptr;
  if (prefab != nullptr) {
    try {
      copy = prefab->Instantiate();
    } catch (const std::exception& e) {
      // A template that throws ends like a missing one: copy stays null and the entity is left
      // without a root.
      Log::Error(e.what());
    }
    if (copy) {
      copy->SetName(prefab->Name());
      SetRoot(copy->GetComponent<EntityBehaviour>());
    }
  }
  if (!RootNode) {
    if (copy) Object::Destroy(copy);
    return;
  }
  RootNode->Init(false);
}

void Entity::PlayAnimation(std::string_view animationNode, std::string_view animationName, float passTime,
                           float speed) {
  if (EntityBehaviour* root = RootNode.Get()) root->PlayAnimation(animationNode, animationName, passTime, speed, 0.1f);
}

void Entity::UpdateParticle(float passTime, bool isPause, bool isPauseLast) {
  if (EntityBehaviour* root = RootNode.Get()) root->UpdateParticle(passTime, isPause, isPauseLast);
}

void Entity::UpdateAnimation(float deltaTime, bool isPause, bool isPauseLast) {
  EntityBehaviour* root = RootNode.Get();
  if (root == nullptr || root->AnimatorDatas.empty() || root->m_AnimatorPlayStates.empty()) return;
  const size_t players = std::min(root->Animators.size(), root->m_AnimatorPlayStates.size());
  for (size_t i = 0; i < players; ++i) {
    const Animator* player = root->Animators[i].Get();
    const size_t layers = root->m_AnimatorPlayStates[i].size();
    for (size_t layer = 0; layer < layers; ++layer) {
      // Read into a copy: the registry's own entries are never filled.
      AnimatorPlayState state = root->m_AnimatorPlayStates[i][layer];
      state.GetCurState(player, int(layer));
      // A state without authored data has no known duration or loop flag, so it is left as it is.
      const AnimatorData* data = root->DataForHash(int(i), state.curAnimationHash);
      if (data == nullptr) continue;
      const float n = state.curPlayedNormalizeTime;
      const bool ended = n >= 1.0f && !data->isLoop;
      float speed;
      if (isPause)
        speed = 0.0f;
      else if (ended || isPauseLast)
        speed = 1.0f;
      else
        continue;  // the player runs on by itself
      // The time played past the end carries over into idle: n = 1.25 of a 2 s state with a step
      // of 0.1 s starts idle at 0.25 * 2 + 0.1 = 0.6 s. A player with no "idle" entry ignores the
      // call.
      if (ended)
        root->PlayAnimation(int(i), "idle", (n - 1.0f) * data->duration + deltaTime, speed, data->duration);
      else
        root->PlayAnimation(int(i), data->animationName, n * data->duration + deltaTime, speed, data->duration);
    }
  }
}

// --- Actor ---

void Actor::CheckAndCreateActorCollider() {
  EntityBehaviour* root = RootNode.Get();
  if (root == nullptr || root->Collider) return;
  auto* capsule = root->GetSceneObject()->AddComponent<CapsuleCollider>();
  if (capsule == nullptr) return;
  capsule->height = 0.0f;
  capsule->radius = 0.5f;
  capsule->center = Vector3::zero;
  // Recorded on the root, so that a second call finds a collider and adds no other.
  root->Collider = capsule;
}

std::string Actor::ToString() const {
  SceneObject* o = GetSceneObject();
  return o ? o->Name() : "null_actor";
}

Vector3 Actor::Position() const {
  Transform* t = GetTransform();
  return t ? t->Position() : Vector3::zero;
}

void Actor::SetPosition(Vector3 position) {
  if (Transform* t = GetTransform()) t->SetPosition(position);
}

void Actor::DoKnockBack(Vector3 velocity, float distance, bool isPenetrate) {
  if (!RootNode) return;
  // A new knock-back replaces a running one: time restarts at zero and the path starts from where
  // the actor stands now.
  KnockbackState& k = knockbackState;
  k.knockbackPassTime = 0.0f;
  k.isKnockbacking = true;
  k.isPenetrate = isPenetrate;
  k.knockbackTotalDistance = distance;
  k.knockbackVelocity = velocity;
  k.knockbackBeginPos = Position();
}

void Actor::UpdateKnockBack(float deltaTime, bool isPause, bool isPauseLast) {
  KnockbackState& k = knockbackState;
  if (!k.isKnockbacking || !RootNode) return;
  k.knockbackPassTime = std::max(k.knockbackPassTime + FiniteStep(deltaTime), 0.0f);
  const float v = k.knockbackVelocity.magnitude();
  // A velocity that is no number ends the knock-back where it stands, as a zero one does.
  if (!(v > 0.0f) || !std::isfinite(v)) {
    k.isKnockbacking = false;
    return;
  }
  // Time needed to cover the distance: 2 units at a speed of 4 take 0.5 s. A step that brings the
  // time to 0.6 s is cut back to 0.5 s, so the actor stops exactly 2 units from its start.
  float total = k.knockbackTotalDistance / v;
  // With v finite and positive, only a distance that is no number gets here; left alone it would
  // fail the comparison below at every step and the knock-back would not end.
  if (std::isnan(total)) total = 0.0f;
  if (k.knockbackPassTime >= total) {
    k.isKnockbacking = false;
    k.knockbackPassTime = total;
  }
  // Computed from the start position instead of adding to the current one, so that rounding does
  // not build up over many steps.
  SetPosition(k.knockbackBeginPos + k.knockbackVelocity * k.knockbackPassTime);
}

void Actor::Dispose(bool disposing) {
  Entity::Dispose(disposing);
  if (SkillDisplay* display = bindSkillDisplay) {
    // Cleared first, so that display code reaching back to this actor during its own disposal
    // finds no display bound.
    bindSkillDisplay = nullptr;
    display->Dispose();
  }
  Pool.Remove(this);
}

// --- LocalActor ---

std::shared_ptr<LocalActor> LocalActor::CreateFromPrefab(const ObjectTemplate* prefab, Group group) {
  if (prefab == nullptr) return nullptr;
  auto actor = MakeHeld<LocalActor>();
  // The radius is read from the root's rectangle, so InitData has to run before the collider
  // check. The actor enters the pool last, with its group already set.
  actor->InitData(prefab);
  actor->CheckAndCreateActorCollider();
  actor->group = group;
  Pool.Insert(actor.get());
  return actor;
}

std::shared_ptr<LocalActor> LocalActor::CreateFromPrefabPath(const std::string& prefabPath, Group group) {
  if (prefabPath.empty()) return nullptr;
  return CreateFromPrefab(ResourceAPIAdapter::LoadAssetAtPath<ObjectTemplate>(prefabPath), group);
}

void LocalActor::InitData(const ObjectTemplate* prefab) {
  Entity::InitData(prefab);
  SceneObject* root = SkillSceneData::ModelRoot.Get();
  if (Transform* t = GetTransform(); t && root) t->SetParent(root->GetTransform());
}

void LocalActor::CheckAndCreateActorCollider() {
  SceneObject* o = GetSceneObject();
  if (o == nullptr || IsInitBounds) return;
  if (auto* rect = o->GetComponent<RectTransform>()) {
    Rect r = rect->rect();
    // A rectangle of 80 by 120 gives a radius of 60. Without a RectTransform the flag stays false,
    // and a later call looks again.
    radius = std::max(r.width, r.height) * 0.5f;
    IsInitBounds = true;
  }
}

// --- FxObject ---

void FxObject::Dispose(bool disposing) {
  // The observer is told first, while the effect still has its scene object and its place in the
  // pool.
  if (auto* o = SkillPlayObserver::Current) o->OnEffectDisposed(*this);
  Entity::Dispose(disposing);
  Pool.Remove(this);
}

std::shared_ptr<LocalFxObject> LocalFxObject::CreateFromPrefab(const ObjectTemplate* prefab) {
  if (prefab == nullptr) return nullptr;
  auto fx = MakeHeld<LocalFxObject>();
  fx->InitData(prefab);
  Pool.Insert(fx.get());
  return fx;
}

std::shared_ptr<LocalFxObject> LocalFxObject::CreateFromPrefabPath(const std::string& prefabPath) {
  if (prefabPath.empty()) return nullptr;
  auto fx = CreateFromPrefab(ResourceAPIAdapter::LoadAssetAtPath<ObjectTemplate>(prefabPath));
  // The path is known only here, so the observer is told in this function and not in
  // CreateFromPrefab; fx is none when the template did not load.
  if (auto* o = SkillPlayObserver::Current; o && fx) o->OnEffectMade(*fx, prefabPath);
  return fx;
}

void LocalFxObject::InitData(const ObjectTemplate* prefab) {
  Entity::InitData(prefab);
  SceneObject* root = SkillSceneData::EffectRoot.Get();
  if (Transform* t = GetTransform(); t && root) t->SetParent(root->GetTransform());
}

}  // namespace corvid::Skill
