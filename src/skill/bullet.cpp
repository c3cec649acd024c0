#include "skill/bullet.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/collider.h"
#include "platform/core/log.h"
#include "resources/resource_api_adapter.h"
#include "skill/finite_step.h"
#include "skill/hit_actions.h"
#include "skill/skill_event.h"
#include "skill/skill_play_observer.h"
#include "skill/skill_scene_data.h"

namespace corvid::Skill {

// --- BulletBase ---

Vector3 BulletBase::Position() const {
  Transform* t = GetTransform();
  return t ? t->Position() : Vector3::zero;
}

void BulletBase::DoDestroyBullet(float deltaTime, bool isPause, bool isPauseLast) { Dispose(); }

void BulletBase::OnPrepare() { PassTime = 0.0f; }

// A life of exactly MaxLifeTime is still drawn; only going past it, or below zero on a negative
// step, ends the bullet.
bool BulletBase::OnUpdate(float deltaTime, bool isPause, bool isPauseLast) {
  PassTime += deltaTime;
  if (PassTime < 0.0f || PassTime > MaxLifeTime) {
    DoDestroyBullet(deltaTime, isPause, isPauseLast);
    return false;
  }
  UpdateParticle(PassTime, isPause, isPauseLast);
  return true;
}

void BulletBase::Dispose(bool disposing) {
  // Watchers still see where it ended.
  if (auto* o = SkillPlayObserver::Current) o->OnBulletDisposed(*this);
  Entity::Dispose(disposing);
  Pool.Remove(this);
}

// --- LocalBulletBase ---

std::shared_ptr<LocalBulletBase> LocalBulletBase::CreateFromPrefabPath(const std::string& prefabPath, Actor* owner,
                                                                       Actor* target, BulletType bulletType,
                                                                       BulletCfgBase* bulletCfg) {
  if (prefabPath.empty()) return nullptr;
  const auto* prefab = ResourceAPIAdapter::LoadAssetAtPath<ObjectTemplate>(prefabPath);
  if (prefab == nullptr) return nullptr;
  return CreateFromPrefab(prefab, owner, target, bulletType, bulletCfg);
}

std::shared_ptr<LocalBulletBase> LocalBulletBase::CreateFromPrefab(const ObjectTemplate* prefab, Actor* owner,
                                                                   Actor* target, BulletType bulletType,
                                                                   BulletCfgBase* bulletCfg) {
  if (prefab == nullptr) return nullptr;
  std::shared_ptr<LocalBulletBase> bullet;
  switch (bulletType) {
    case BulletType::DirectionalBullet: bullet = MakeHeld<DirectionalBullet>(); break;
    case BulletType::FollowTargetBullet: bullet = MakeHeld<FollowTargetBullet>(); break;
  }
  // A value outside the two cases leaves the pointer empty and ends here.
  if (!bullet) {
    Log::Error(std::to_string(int(bulletType)) + " bullet do not have create logic!!");
    return nullptr;
  }
  // These fields are set before InitData because the homing bullet's override reads Target there.
  // A bullet without an owner joins Group::Nature, which decides whom its explosion spares.
  bullet->Creater = SharedOf(owner);
  bullet->Target = SharedOf(target);
  bullet->BulletCfg = bulletCfg;
  bullet->group = owner ? owner->group : Group::Nature;
  bullet->InitData(prefab);
  // The pool is given a bare pointer, which Dispose takes out again, so a bullet must not be
  // destroyed without being disposed.
  Pool.Insert(bullet.get());
  return bullet;
}

void LocalBulletBase::InitData(const ObjectTemplate* prefab) {
  Entity::InitData(prefab);
  SceneObject* root = SkillSceneData::EffectRoot.Get();
  if (Transform* t = GetTransform(); t && root) t->SetParent(root->GetTransform());
}

void LocalBulletBase::DoDestroyBullet(float deltaTime, bool isPause, bool isPauseLast) {
  // The explosion runs before Dispose because it reads the bullet's transform and group.
  if (BulletCfg && BulletCfg->destroyEvent == BulletCfgBase::DestroyEvent::Explosion && BulletCfg->destroyCfg)
    BulletCfg->destroyCfg->OnDestory(this, isPause, isPauseLast);
  Dispose();
}

// --- FollowTargetBullet ---

void FollowTargetBullet::InitData(const ObjectTemplate* prefab) {
  LocalBulletBase::InitData(prefab);
  SceneObject* object = Target ? Target->GetSceneObject() : nullptr;
  // This first aim is the collider's centre where there is one; each later step replaces it with
  // the target's position.
  if (object == nullptr) {
    targetPos = BornPosition;
  } else if (auto* collider = object->GetComponent<Collider>()) {
    targetPos = collider->bounds().center;
  } else {
    targetPos = Target->Position();
  }
}

void FollowTargetBullet::OnPrepare() {
  PassTime = 0.0f;
  auto* cfg = dynamic_cast<FollowTargetBulletCfg*>(BulletCfg);
  // A configuration of the other kind gives speed 0 here, and the first OnUpdate then disposes the
  // bullet.
  curSpeed = cfg ? FiniteOr(cfg->bornSpeed, 0.0f) : 0.0f;
}

bool FollowTargetBullet::OnUpdate(float deltaTime, bool isPause, bool isPauseLast) {
  PassTime += deltaTime;
  auto* target = dynamic_cast<LocalActor*>(Target.get());
  auto* cfg = dynamic_cast<FollowTargetBulletCfg*>(BulletCfg);
  // A target that is gone, or a configuration of the other kind: no explosion.
  if (target == nullptr || target->isDisposed || cfg == nullptr) {
    Dispose();
    return false;
  }
  targetPos = target->Position();
  const Vector3 p = Position();
  const float a = FiniteOr(cfg->acceleration, 0.0f);
  // The speed at the start of the step is kept, since the distance s is computed from it and not
  // from the updated curSpeed.
  const float u = curSpeed;
  curSpeed = u + a * deltaTime;
  const Vector3 d = targetPos - p;
  const float D = d.magnitude();
  const Vector3 n = d.normalized();
  const float s = u * deltaTime + a * 0.5f * deltaTime * deltaTime;
  // The bullet arrives when this step would reach the rim of the target's radius. With u 10, a 20
  // and a step of 0.1, s is 1 + 0.1 = 1.1 and curSpeed becomes 12. At D 1.5 and radius 0.5 the rim
  // is 1.0 away, so it hits, with t = (1.1 - 1.5) / 12, about -0.033.
  if (s >= D - target->radius) {
    // Negative when the bullet stops at the rim before the centre: the
    // reaction waits that much longer.
    const float t = curSpeed > 0.0f ? (s - D) / curSpeed : 0.0f;
    if (cfg->hitCfg) cfg->hitCfg->DoHit(target, p, n, t, isPause, isPauseLast);
    DoDestroyBullet(deltaTime, isPause, isPauseLast);
    return false;
  }
  UpdateParticle(PassTime, isPause, isPauseLast);
  if (Transform* transform = GetTransform()) {
    // With s and the radius not negative, a D of 0 has already counted as a hit above, so it does
    // not reach this division.
    transform->SetPosition(p + d * (s / D));
    transform->SetRotation(SkillSceneData::DirectionToRotation(n));
  }
  // Running out of time goes through DoDestroyBullet, so the bullet may still explode although it
  // hit nothing.
  if (PassTime > MaxLifeTime) {
    DoDestroyBullet(deltaTime, isPause, isPauseLast);
    return false;
  }
  return true;
}

// --- DirectionalBullet ---

namespace {

// One actor that a directional bullet may hit: the centre of its box
// collider's bounds in the playfield and its reach.
struct BoxActor {
  Actor* actor;
  int poolIndex;
  float x, y, reach;
};

// Returns false, leaving out untouched, for an actor that has no live box collider on its root.
// The reach is a radius taken from the larger half side: a box of 2 by 4 at scale 1.5 gives 1.5 *
// 2 = 3.
bool BoxActorOf(Actor* actor, int poolIndex, BoxActor& out) {
  if (actor == nullptr || actor->isDisposed) return false;
  EntityBehaviour* root = actor->RootNode.Get();
  if (root == nullptr) return false;
  auto* box = dynamic_cast<BoxCollider*>(root->Collider.Get());
  if (box == nullptr || !box->Alive()) return false;
  const Vector3 m = box->bounds().center;
  const float scale = box->GetTransform()->LossyScale().z;
  out = {actor, poolIndex, m.x, m.y, scale * std::max(box->size.x / 2.0f, box->size.y / 2.0f)};
  return true;
}

// The swept box of one step in the bullet's frame: across the direction and
// along it, measured from the launch point.
struct SweptBox {
  Vector3 born;
  float cy, sy;            // the direction's yaw: dir = (sy, cy)
  float across, along;     // the box centre
  float halfWidth, halfHeight;

  // Whether an actor's reach meets the box (both sides and either end);
  // `distance` is the along-offset from the centre.
  bool Admits(const BoxActor& a, float& distance) const {
    const float dx = a.x - born.x, dy = a.y - born.y;
    // Both offsets are taken from the box centre and compared with the half sizes widened by the
    // actor's reach. At yaw 0, with across 0, along 4, half sizes 1 and 2, and an actor of reach 2
    // at dx 3, dy 5: side is 3 - 1 = 2, which just passes, and ahead is 1, so it is admitted with
    // distance 1. Touching exactly counts sideways but not lengthwise.
    const float side = std::fabs(cy * dx - sy * dy - across) - halfWidth;
    const float ahead = std::fabs(sy * dx + cy * dy - along);
    distance = ahead;
    return side <= a.reach && ahead - halfHeight < a.reach;
  }
};

// A uniform grid over the box actors, rebuilt for each manager pass into
// buffers that keep their capacity, so that a pass allocates nothing once
// warm. It answers which actors' centres lie in a rectangle of the playfield.
struct BroadPhase {
  bool active = false;
  std::vector<BoxActor> actors;  // sorted by cell
  std::vector<BoxActor> scratch;
  std::vector<int> cellStart;    // nx * ny + 1 offsets into actors
  std::vector<int> cursor;
  float minX = 0, minY = 0, maxX = 0, maxY = 0, invW = 0, invH = 0, maxReach = 0;
  int nx = 0, ny = 0;

  // The clamp also puts the actor at the far edge in the last cell: with minX 0, maxX 20 and 4
  // columns, x 20 computes to column 4 and becomes 3.
  int CellX(float x) const { return std::clamp(int((x - minX) * invW), 0, nx - 1); }
  int CellY(float y) const { return std::clamp(int((y - minY) * invH), 0, ny - 1); }

  void Build() {
    scratch.clear();
    auto& pool = Actor::Pool;
    for (int i = 0; i < pool.Count(); ++i) {
      BoxActor a;
      // A centre or reach that is not finite would spoil the bounds and the cell numbers for all
      // the others.
      if (BoxActorOf(pool[i], i, a) && std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.reach))
        scratch.push_back(a);
    }
    // Set even when no actor qualifies: nx stays 0, and a bullet then finds nothing instead of
    // falling back to a scan of the pool.
    active = true;
    nx = ny = 0;
    actors.clear();
    if (scratch.empty()) return;
    minX = maxX = scratch[0].x;
    minY = maxY = scratch[0].y;
    maxReach = 0.0f;
    for (const BoxActor& a : scratch) {
      minX = std::min(minX, a.x), maxX = std::max(maxX, a.x);
      minY = std::min(minY, a.y), maxY = std::max(maxY, a.y);
      maxReach = std::max(maxReach, a.reach);
    }
    // About two actors per cell.
    const int side = std::clamp(int(std::sqrt(float(scratch.size()) / 2.0f)), 1, 256);
    // With 50 actors the side is sqrt(25) = 5, so 25 cells.
    nx = ny = side;
    // When all centres share one coordinate the factor is 0 and they fall into the first column or
    // row, with no division by zero.
    invW = maxX > minX ? float(nx) / (maxX - minX) : 0.0f;
    invH = maxY > minY ? float(ny) / (maxY - minY) : 0.0f;
    cellStart.assign(size_t(nx * ny + 1), 0);
    // A counting sort by cell. Counts go one place to the right, so that the running sum turns
    // them into start offsets: cells holding 2, 0 and 1 actors give 0, 2, 2, 3, and cell c owns
    // the entries from cellStart[c] up to cellStart[c + 1].
    for (const BoxActor& a : scratch) ++cellStart[size_t(CellY(a.y) * nx + CellX(a.x) + 1)];
    for (size_t c = 1; c < cellStart.size(); ++c) cellStart[c] += cellStart[c - 1];
    // A copy, because the placing below advances each entry while cellStart must keep the starts
    // for the queries.
    cursor.assign(cellStart.begin(), cellStart.end() - 1);
    actors.resize(scratch.size());
    for (const BoxActor& a : scratch) actors[size_t(cursor[size_t(CellY(a.y) * nx + CellX(a.x))]++)] = a;
  }
};

BroadPhase broadPhase;

}  // namespace

void DirectionalBullet::BeginBroadPhase() { broadPhase.Build(); }
// Only the flag is cleared, so the buffers keep their capacity. The grid holds bare actor
// pointers, so every pass must be closed here before they can go stale.
void DirectionalBullet::EndBroadPhase() { broadPhase.active = false; }

void DirectionalBullet::InitData(const ObjectTemplate* prefab) {
  LocalBulletBase::InitData(prefab);
  hitedActors.clear();
  keepHit_.clear();
}

bool DirectionalBullet::WasHit(const Actor* actor) const {
  return std::find(hitedActors.begin(), hitedActors.end(), actor) != hitedActors.end();
}

// The box and the candidates are measured in the playfield (x-y), where the
// bullet flies: across its direction and along it from the launch point.
bool DirectionalBullet::OnUpdate(float deltaTime, bool isPause, bool isPauseLast) {
  auto* cfg = dynamic_cast<DirectionalBulletCfg*>(BulletCfg);
  Actor* target = Target.get();
  Transform* transform = GetTransform();
  // The bullet does not steer by its target, yet it needs one with a scene object to go on flying.
  // These failures call Dispose directly, so they cause no explosion.
  if (target == nullptr || target->GetSceneObject() == nullptr || cfg == nullptr || transform == nullptr) {
    Dispose();
    return false;
  }
  const Quaternion q = SkillSceneData::EulerAngleToRotation(FiniteOr(cfg->EulerAngle, 0.0f));
  const Vector3 dir = q * Vector3(0, 1, 0);
  const float maxDistance = FiniteOr(cfg->maxDistance, 0.0f);
  // The curve maps the fraction of life (kept in 0..1, so that a looping
  // curve does not wrap and a life of 0 divides nothing) to the fraction of
  // the distance.
  auto travelled = [&](float time) {
    const float f = MaxLifeTime > 0.0f ? std::clamp(std::max(0.0f, time) / MaxLifeTime, 0.0f, 1.0f) : 1.0f;
    const float k = cfg->curve ? cfg->curve->Evaluate(f) : f;
    return FiniteOr(k, 0.0f) * maxDistance;
  };
  // Must be read before PassTime grows, since the step sweeps from prev to cur. With a life of 2,
  // maxDistance 10, no curve and a step of 0.1 from time 0.5, prev is 2.5 and cur is 3.0.
  const float prev = travelled(PassTime);
  PassTime += deltaTime;
  const float cur = travelled(PassTime);
  const Vector4 st = cfg->ColliderST;
  const float W = FiniteOr(st.x, 0.0f), H = FiniteOr(st.y, 0.0f), X = FiniteOr(st.z, 0.0f), Y = FiniteOr(st.w, 0.0f);
  // The box covers the path of the whole step plus the collider's own length, so a fast bullet
  // does not jump over an actor between two frames. For prev 2.5, cur 3.0, H 1 and Y 0 the height
  // is 1.5 around 2.75, which spans 2.0 to 3.5.
  const float height = cur + H - prev;
  const Vector3 c = BornPosition + dir * cur;
  const float yaw = std::atan2(dir.x, dir.y);
  SweptBox box{BornPosition, std::cos(yaw), std::sin(yaw), X, (prev + cur) / 2.0f + Y, W / 2.0f, height / 2.0f};
  const HitCfg* hit = cfg->hitCfg.get();
  const int maxHurt = hit ? hit->maxHurtCount : 0;
  const int hitSoFar = int(hitedActors.size());
  // A negative maxHurtCount means no limit, while 0, or no hit configuration at all, skips the
  // search.
  if (hit && (maxHurt < 0 || hitSoFar < maxHurt)) {
    auto& tempers = directionalCheckTempers;
    // curCheckCount is the real length of the list. The shared vector only grows, so entries past
    // the count are left over from earlier steps and must not be read.
    curCheckCount = 0;
    Actor* creater = Creater.get();
    auto consider = [&](const BoxActor& a) {
      if (a.actor == creater || WasHit(a.actor)) return;
      float distance;
      if (!box.Admits(a, distance)) return;
      DirectionalCheckTemper t{a.actor, distance, a.poolIndex};
      if (size_t(curCheckCount) < tempers.size())
        tempers[size_t(curCheckCount)] = t;
      else
        tempers.push_back(t);
      ++curCheckCount;
    };
    // The rectangle that holds every admissible centre, in the playfield.
    const float reachW = box.halfWidth + broadPhase.maxReach, reachH = box.halfHeight + broadPhase.maxReach;
    // The centre of the swept box is turned back from the bullet's frame into the playfield; (cy,
    // -sy) is the across axis there.
    const Vector3 mid = BornPosition + Vector3(box.cy, -box.sy, 0) * box.across + dir * box.along;
    // The upright bounds of the turned box. At a yaw of 90 degrees cy is 0 and sy is 1, so the
    // extents swap: ex becomes reachH and ey becomes reachW.
    const float ex = std::fabs(box.cy) * reachW + std::fabs(box.sy) * reachH;
    const float ey = std::fabs(box.sy) * reachW + std::fabs(box.cy) * reachH;
    // One test covers all four values, since an infinity or NaN in any of them makes the sum not
    // finite. Such a box takes the full scan below, as its cell numbers could not be computed.
    if (broadPhase.active && std::isfinite(mid.x + mid.y + ex + ey)) {
      const BroadPhase& g = broadPhase;
      // A rectangle that misses the actors' bounds is turned away here, because the clamping in
      // CellX and CellY would otherwise send it to the border cells.
      if (g.nx > 0 && reachW >= 0.0f && reachH >= 0.0f && mid.x + ex >= g.minX && mid.x - ex <= g.maxX &&
          mid.y + ey >= g.minY && mid.y - ey <= g.maxY) {
        const int x0 = g.CellX(mid.x - ex), x1 = g.CellX(mid.x + ex);
        const int y0 = g.CellY(mid.y - ey), y1 = g.CellY(mid.y + ey);
        for (int cy = y0; cy <= y1; ++cy)
          for (int cx = x0; cx <= x1; ++cx) {
            const int cell = cy * g.nx + cx;
            // The cells only narrow the choice; consider still applies the exact rule to each
            // actor.
            for (int k = g.cellStart[size_t(cell)]; k < g.cellStart[size_t(cell) + 1]; ++k) consider(g.actors[size_t(k)]);
          }
      }
    } else {
      auto& pool = Actor::Pool;
      const int count = pool.Count();
      for (int i = 0; i < count && i < pool.Count(); ++i) {
        BoxActor a;
        if (BoxActorOf(pool[i], i, a)) consider(a);
      }
    }
    // Only the filled front part is sorted. Distance is measured along the flight from the middle
    // of the swept box, not from the launch point. The pool index settles ties, so the order does
    // not depend on whether the grid or the scan supplied the candidates.
    std::sort(tempers.begin(), tempers.begin() + curCheckCount,
              [](const DirectionalCheckTemper& a, const DirectionalCheckTemper& b) {
                return a.distance < b.distance || (a.distance == b.distance && a.poolIndex < b.poolIndex);
              });
    // With a limit of 3, one earlier hit and 5 candidates, this hits min(2, 5) = 2.
    const int toHit = maxHurt < 0 ? curCheckCount : std::min(maxHurt - hitSoFar, curCheckCount);
    // Where the hit comes from: the box centre at this step's end.
    const Vector3 h = c + Vector3(box.cy, -box.sy, 0) * X + dir * Y;
    for (int i = 0; i < toHit; ++i) {
      Actor* actor = tempers[size_t(i)].actor;
      // The hit is remembered across steps, because successive boxes overlap by the collider's
      // length and would otherwise hit the same actor again.
      hitedActors.push_back(actor);
      keepHit_.push_back(SharedOf(actor));
      hit->DoHit(actor, h, dir, 0.0f, isPause, isPauseLast);
    }
  }
  UpdateParticle(PassTime, isPause, isPauseLast);
  transform->SetPosition(c);
  transform->SetRotation(q);
  // The limit counts only from 1 up: a limit of 0 would be met at once by an empty list, and a
  // negative one means unlimited.
  if (PassTime > MaxLifeTime || (maxHurt >= 1 && int(hitedActors.size()) >= maxHurt)) {
    DoDestroyBullet(deltaTime, isPause, isPauseLast);
    return false;
  }
  return true;
}

// --- Launch ---

std::shared_ptr<BulletBase> BulletCfgBase::CreateBullet(Actor* skillOwner, Actor* target, BulletType bulletType,
                                                        float passTime) {
  if (skillOwner == nullptr || skillOwner->GetSceneObject() == nullptr) return nullptr;
  // A bound event's configuration governs the flight, the hits and the lifetime, but the prefab
  // path, launch offset and scale below still come from this object.
  BulletCfgBase* cfg = bindBulletEvent && bindBulletEvent->BulletCfg ? bindBulletEvent->BulletCfg.get() : this;
  const std::string path = bulletFx.value_or(std::string());
  auto bullet = LocalBulletBase::CreateFromPrefabPath(path, skillOwner, target, bulletType, cfg);
  if (!bullet) {
    Log::Error("Bullet Create Failed! Path == " + path);
    return nullptr;
  }
  if (Transform* t = bullet->GetTransform()) {
    bullet->BornPosition = skillOwner->Position() + FiniteOr(bornLocalPosition, 0.0f);
    t->SetLocalScale(FiniteOr(bulletFxScale, 1.0f));
    t->SetPosition(bullet->BornPosition);
    t->SetRotation(skillOwner->GetTransform()->Rotation());
    bullet->MaxLifeTime = FiniteOr(cfg->MaxLifeTime, 0.0f);
  }
  if (auto* o = SkillPlayObserver::Current) o->OnBulletMade(*bullet);
  bullet->OnPrepare();
  // The part of the launching step that lay after the event's start.
  bullet->OnUpdate(FiniteStep(passTime), false, true);
  // The first step may already have ended the bullet, so the caller can receive one that is
  // disposed.
  return bullet;
}

// --- Explosion ---

void DestroyExplosionCfg::OnDestory(Entity* destoryEntity, bool isPause, bool isPauseLast) const {
  if (destoryEntity == nullptr) return;
  auto& pool = Actor::Pool;
  // The count is fixed before any hit, so entries that hits add beyond it are not visited.
  const int count = pool.Count();
  Transform* t = destoryEntity->GetTransform();
  const Vector3 p = t ? t->Position() : Vector3::zero;
  const Vector3 o = p + FiniteOr(explosionOffset, 0.0f);
  // The bullet's facing in the playfield.
  const Vector3 f = t ? t->Rotation() * SkillSceneData::Forward : SkillSceneData::Forward;
  if (ExplosionFxPrefabPath && !ExplosionFxPrefabPath->empty()) {
    if (auto fx = LocalFxObject::CreateFromPrefabPath(*ExplosionFxPrefabPath)) {
      fx->MaxLifeTime = FxLifeTime;
      if (Transform* ft = fx->GetTransform()) {
        ft->SetLocalScale(FiniteOr(explosionFxScale, 1.0f));
        ft->SetPosition(p + FiniteOr(explosionFxOffset, 0.0f));
        ft->SetRotation(Quaternion::Euler(FiniteOr(explosionFxEuler, 0.0f)));
      }
    }
  }
  // Without an area the explosion is only an effect and hurts nobody.
  if (!areaCfg) return;
  if (auto* observer = SkillPlayObserver::Current) observer->OnExplosionArea(*areaCfg, o, f);
  int hits = 0;
  for (int i = 0; i < count && i < pool.Count(); ++i) {
    Actor* actor = pool[i];
    // The bullet took its group from its owner at launch, so the owner's side is spared.
    if (actor == nullptr || actor->group == destoryEntity->group) continue;
    if (areaCfg->CheckIsInArea(actor, o, f)) {
      // From the hit actor towards the centre.
      if (hitCfg) hitCfg->DoHit(actor, o, (o - actor->Position()).normalized(), 0.0f, isPause, isPauseLast);
      ++hits;
    }
    // -1 lifts the limit. Actors are taken in pool order, not by distance, so with a limit of 2
    // the first two found in the area are hit and the rest are not tested.
    if (hitCfg && hitCfg->maxHurtCount != -1 && hits >= hitCfg->maxHurtCount) break;
  }
}

}  // namespace corvid::Skill
