// What each timeline event does in one step of the display that plays it.
// With P the display's time after the step, L its time after the previous
// one, T the event's start and E its end: an animation shows while
// T <= P <= E; an effect lives while T <= P <= E and is disposed as soon as
// P leaves the span either way; a sound, a move and an attack act once, in
// the step whose interval (L, P] holds T (the moment 0 belongs to the step
// that starts there), so a step that ends exactly on T and the next one that
// starts there do not both act, whatever the step size; a bullet is launched
// by the first step with P >= T and again only after time went back below T.
// Every per-play value lives in the step's refData: the records are shared.
#include <cmath>

#include "platform/media/audio.h"
#include "platform/core/log.h"
#include "resources/resource_api_adapter.h"
#include "skill/bullet.h"
#include "skill/entity.h"
#include "skill/hit_actions.h"
#include "skill/node_target.h"
#include "skill/skill_display.h"
#include "skill/skill_event.h"
#include "skill/skill_play_observer.h"
#include "skill/skill_scene_data.h"
#include "skill/update_event.h"

namespace corvid::Skill {

namespace {

// An event whose time is no number never acts: it would spread NaN into
// every local time and position it touches.
bool FiniteSpan(const SkillEventBase& e) { return std::isfinite(e.Time()) && std::isfinite(e.EndTime()); }

void Fired(const SkillEventBase& e, const SkillUpdateParam& p) {
  if (auto* o = SkillPlayObserver::Current) o->OnEventFired(e, p);
}

LocalSkillDisplay* LocalDisplay(const SkillUpdateParam& p) { return dynamic_cast<LocalSkillDisplay*>(p.Display); }

// Whether this step passes the event's time T: T in (L, P], or, for an event
// at the very start, the first step from there. `ref.isEffective` remembers
// that the start was acted on while time stays at 0, so a step of 0 there
// does not act again. Steps that run back act on nothing.
bool PassesTime(const SkillUpdateParam& p, float T, SkillEventRefData& ref) {
  const float P = p.PastTime, L = p.LastPastTime;
  bool acts = false;
  if (P >= L) acts = L < T ? T <= P : T <= 0.0f && L <= 0.0f && !ref.isEffective;
  ref.isEffective = acts || (ref.isEffective && P <= 0.0f);
  return acts;
}

}  // namespace

void PlayAnimationEvent::OnUpdate(SkillUpdateParam& p) {
  if (p.Owner == nullptr || !FiniteSpan(*this)) return;
  const float P = p.PastTime, L = p.LastPastTime, T = Time(), E = EndTime();
  if ((P < T && L < T) || (P > E && L > E)) return;
  // The step left the span: the pose stays where it was.
  if (P < T || P > E) return;
  SkillEventRefData& ref = *p.refData;
  float speed;
  if (p.IsPause)
    speed = 0.0f;
  else if (!ref.isEffective || p.IsPauseLast)
    speed = 1.0f;
  else
    speed = -1.0f;  // running: leave it alone
  if (speed >= 0.0f) {
    p.Owner->PlayAnimation(AnimatorName.value_or(std::string()), AnimationName.value_or(std::string()), P - T, speed);
    Fired(*this, p);
  }
  ref.isEffective = true;
}

void PlayFxEvent::OnUpdate(SkillUpdateParam& p) {
  if (p.Owner == nullptr || !FiniteSpan(*this)) return;
  const float P = p.PastTime, T = Time(), E = EndTime();
  SkillEventRefData& ref = *p.refData;
  if (ref.entitiesUnderControl.empty()) ref.entitiesUnderControl.emplace_back();
  std::shared_ptr<Entity>& slot = ref.entitiesUnderControl[0];
  if (slot && slot->isDisposed) slot.reset();
  const bool inside = T <= P && P <= E;
  if (inside && !slot) {
    const std::string path = PrefabPath.value_or(std::string());
    auto fx = LocalFxObject::CreateFromPrefabPath(path);
    if (!fx) {
      Log::Error("创建特效失败: 预制体路径:" + path);
      return;
    }
    slot = fx;
    fx->isUnderSkillControl = true;
    fx->SkillEventRef = &ref;
    auto* display = LocalDisplay(p);
    const Vector3 o = p.Owner ? p.Owner->Position() : Vector3::zero;
    // The aim point: the chosen position, or the first target. Without
    // either the effect aims along the scene's forward.
    bool aimed = false;
    Vector3 a;
    auto* config = display ? dynamic_cast<LocalSkillDisplayConfig*>(display->DisplayConfig()) : nullptr;
    if (config && config->SelectTargetType == LocalSkillDisplayConfig::TargetType::Position) {
      a = display->SelectPosition;
      aimed = true;
    } else if (p.Targets && !p.Targets->empty() && p.Targets->front()) {
      a = p.Targets->front()->Position();
      aimed = true;
    }
    const Vector3 b = NodeTarget::GetTargetPosition(nodeTargetType, display, PreviewTarget.Get());
    const Vector3 offset = FiniteOr(LocalPosition, 0.0f), euler = FiniteOr(LocalEulerAngle, 0.0f);
    if (Transform* t = fx->GetTransform()) {
      t->SetLocalScale(FiniteOr(LocalScale, 1.0f));
      if (TransformType == FxTransformType::FromAttackDir) {
        const Vector3 toAim = a - o;
        const float length = toAim.magnitude();
        const Vector3 dir = aimed && length > 0.0f ? toAim / length : SkillSceneData::Forward;
        const Quaternion r = SkillSceneData::DirectionToRotation(dir);
        t->SetPosition(b + r * offset);
        t->SetRotation(r * Quaternion::Euler(euler));
      } else {
        t->SetEulerAngles(euler);
        t->SetPosition(b + offset);
      }
    }
    // A fresh effect that is not paused starts playing.
    fx->UpdateParticle(P - T, p.IsPause, true);
    Fired(*this, p);
  } else if (slot) {
    slot->UpdateParticle(P - T, p.IsPause, p.IsPauseLast);
  }
  ref.isEffective = slot != nullptr;
  if ((P > E || P < T) && slot) {
    auto fx = std::move(slot);
    slot.reset();
    fx->Dispose();
  }
}

void PlaySoundEvent::OnUpdate(SkillUpdateParam& p) {
  if (p.Owner == nullptr || !FiniteSpan(*this)) return;
  if (!PassesTime(p, Time(), *p.refData)) return;
  SceneObject* camera = SkillSceneData::MainCamera.Get();
  if (camera == nullptr) return;
  Fired(*this, p);
  if (!AudioAssetPath || AudioAssetPath->empty()) return;
  if (auto* clip = ResourceAPIAdapter::LoadAssetAtPath<AudioClip>(*AudioAssetPath))
    AudioSource::PlayClipAtPoint(clip, camera->GetTransform()->Position());
}

void PlayMoveEvent::OnUpdate(SkillUpdateParam& p) {
  if (p.Owner == nullptr || !FiniteSpan(*this)) return;
  auto* mover = dynamic_cast<LocalActor*>(p.Owner);
  auto* display = LocalDisplay(p);
  const float L = p.LastPastTime, T = Time(), E = EndTime();
  if (!(L <= E && PassesTime(p, T, *p.refData))) return;
  LocalActor* target = NodeTarget::GetTarget(nodeTargetType, display, PreviewTarget.Get());
  const Vector3 point = NodeTarget::GetTargetPosition(nodeTargetType, display, PreviewTarget.Get());
  const Vector3 dir = NodeTarget::GetTargetDir(nodeTargetType, display, PreviewTarget.Get());
  p.refData->beginPosition = p.Owner->Position();
  // The part of this step that lies after the start.
  const float offset = p.DeltaTime - (T - L);
  Fired(*this, p);
  if (moveMode == MoveMode::StaticPos) {
    // Measured from the target: without one the move is not started.
    const Vector3 d = SkillSceneData::EulerAngleToRotation(FiniteOr(EulerAngle, 0.0f)) * dir;
    ActorMoveDirUpdateEvents::Create(mover, target, d, FiniteOr(Distance, 0.0f), curve ? &*curve : nullptr,
                                     FiniteOr(Duration, 0.0f), offset);
  } else {
    ActorMoveUpdateEvents::Create(mover, target, point, FiniteOr(BeginMoveSpeed, 0.0f), 0.0f, offset);
  }
}

void CreateBulletEvent::OnUpdate(SkillUpdateParam& p) {
  if (p.Owner == nullptr || !FiniteSpan(*this)) return;
  SkillEventRefData& ref = *p.refData;
  const float P = p.PastTime, T = Time();
  if (!ref.isEffective && P >= T) {
    ref.isEffective = true;
    Fired(*this, p);
    if (BulletCfg) {
      LocalActor* target = NodeTarget::GetTarget(BulletCfg->nodeTargetType, LocalDisplay(p), BulletCfg->PreviewTarget.Get());
      BulletCfg->CreateBullet(p.Owner, target, _Type, P - T);
    }
  }
  // Moving time back before the start re-arms the event.
  ref.isEffective = P >= T && ref.isEffective;
}

void AttackCircleEvent::OnUpdate(SkillUpdateParam& p) {
  auto* display = LocalDisplay(p);
  // The display looked its owner up for this step (`p.Owner`), as every
  // event reads it: each look locks a weak reference, and this runs every step.
  if (display == nullptr || p.Owner == nullptr || p.Owner->GetSceneObject() == nullptr || !hitCfg ||
      !FiniteSpan(*this))
    return;
  SkillEventRefData& ref = *p.refData;
  const float P = p.PastTime;
  if (!PassesTime(p, Time(), ref)) return;
  const float T = Time();
  Fired(*this, p);
  LocalActor* target = NodeTarget::GetTarget(nodeTargetType, display, PreviewTarget.Get());
  const Vector3 point = NodeTarget::GetTargetPosition(nodeTargetType, display, PreviewTarget.Get());
  const Vector3 dir = NodeTarget::GetTargetDir(nodeTargetType, display, PreviewTarget.Get());
  if (areaType == AreaType::Target) {
    if (FxCfg) FxCfg->CreateFx(point, dir, false, 3.0f);
    // Looked up again: what fired may have removed the owner.
    Actor* now = display->SkillOwnerInstance.Get();
    if (now == nullptr) return;
    hitCfg->DoHit(target, now->Position(), dir, P - T, p.IsPause, p.IsPauseLast);
    return;
  }
  const Quaternion r = SkillSceneData::EulerAngleToRotation(FiniteOr(euler, 0.0f));
  const Vector3 ad = r * dir;
  const Vector2 c2 = center;
  const Vector3 c = point + r * FiniteOr(Vector3(c2.x, c2.y, 0.0f), 0.0f);
  // The effect is turned by the unrotated direction.
  if (FxCfg) FxCfg->CreateFx(c, dir, false, 3.0f);
  if (auto* o = SkillPlayObserver::Current) o->OnAttackArea(*this, c, ad);
  std::vector<Actor*>* candidates = bindType == UseType::Enemy    ? SkillSceneData::Enemys
                                    : bindType == UseType::Player ? SkillSceneData::Friends
                                                                  : p.Targets;
  if (candidates == nullptr) return;
  // The list is the host's; a hit never changes it (the walk takes its size once).
  int count = 0;
  const int limit = hitCfg->maxHurtCount;
  ActorsInArea(candidates->data(), int(candidates->size()), c, ad, areaType, radius, angle, rect, false,
               [&](Actor* actor) {
                 hitCfg->DoHit(actor, c, ad, P - T, p.IsPause, p.IsPauseLast);
                 ++count;
                 return !(limit != -1 && count >= limit);
               });
}

}  // namespace corvid::Skill
