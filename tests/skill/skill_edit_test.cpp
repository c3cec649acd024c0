// Copying events, the editor's change handlers and the time setters.
#include <gtest/gtest.h>

#include "skill/skill_display_config.h"

namespace corvid::Skill {
namespace {

// CloneEvent returns the base type, so ownership is released and taken up again under the concrete
// type, leaving one owner. The cast check catches a clone of the wrong class.
template <class T>
std::unique_ptr<T> CloneOf(const T& e) {
  std::unique_ptr<SkillEventBase> copy = e.CloneEvent();
  EXPECT_NE(dynamic_cast<T*>(copy.get()), nullptr);
  return std::unique_ptr<T>(static_cast<T*>(copy.release()));
}

// Fills the event before adding it, while there are no neighbours to clamp against. The time goes
// first because SetTime holds the end: with a duration of 1 already set, moving the start from 0
// to 0.5 would cut it to 0.5.
template <class T>
T& Add(LocalSkillDisplayConfig& d, float time, float duration) {
  auto e = std::make_unique<T>();
  e->SetTime(time);
  e->Duration = duration;
  return static_cast<T&>(*d.AddEvent(std::move(e)));
}

TEST(SkillEditTest, ClonesStartWhereTheirSetterPutsThem) {
  PlaySoundEvent sound;
  sound.SetTime(1.0f);
  sound.Duration = 0.5f;
  sound.AudioAssetPath = "Audio/hit";
  // A sound clone starts at the end of its source, 1.0 + 0.5 = 1.5, and has no length left. The
  // animation clone below starts there too but keeps its 0.5.
  auto s = CloneOf(sound);
  EXPECT_EQ(s->Time(), 1.5f);
  EXPECT_EQ(s->Duration, 0.0f);
  EXPECT_EQ(s->AudioAssetPath, "Audio/hit");

  PlayAnimationEvent anim;
  anim.SetTime(1.0f);
  anim.Duration = 0.5f;
  anim.AnimationName = "attack";
  anim.layer = 3;
  auto a = CloneOf(anim);
  EXPECT_EQ(a->Time(), 1.5f);
  EXPECT_EQ(a->Duration, 0.5f);
  EXPECT_EQ(a->AnimationName, "attack");
  EXPECT_EQ(a->layer, -1);  // not copied

  // The other duration events keep both ends.
  StiffEvent stiff;
  stiff.SetTime(1.0f);
  stiff.Duration = 0.5f;
  stiff.Name = "stop";
  stiff.SetEnable(false);
  auto st = CloneOf(stiff);
  EXPECT_EQ(st->Time(), 1.0f);
  EXPECT_EQ(st->Duration, 0.5f);
  EXPECT_EQ(st->Name, "stop");
  EXPECT_TRUE(st->Enable());  // Enable is not copied

  AttackCircleEvent attack;
  // This type does not clamp at 0, so the copy must keep a negative start.
  attack.SetTime(-2.0f);
  EXPECT_EQ(CloneOf(attack)->Time(), -2.0f);
}

TEST(SkillEditTest, CopiesTakeTheirTypesFields) {
  PlayFxEvent fx;
  fx.TransformType = FxTransformType::FromAttackDir;
  fx.PrefabPath = "Fx/boom";
  fx.LocalScale = {2, 2, 2};
  fx.nodeTargetType = NodeTargetType::Owner;
  // TransformType is not carried over and stays at the clone's own World, while nodeTargetType is.
  // For the attack below it is nodeTargetType that is left out.
  auto f = CloneOf(fx);
  EXPECT_EQ(f->TransformType, FxTransformType::World);
  EXPECT_EQ(f->PrefabPath, "Fx/boom");
  EXPECT_EQ(f->LocalScale, Vector3(2, 2, 2));
  EXPECT_EQ(f->nodeTargetType, NodeTargetType::Owner);

  AttackCircleEvent attack;
  attack.nodeTargetType = NodeTargetType::Other;
  attack.radius = 7;
  attack.hitCfg->maxHurtCount = 2;
  attack.FxCfg->PrefabPath = "Fx/area";
  auto at = CloneOf(attack);
  EXPECT_EQ(at->radius, 7.0f);
  EXPECT_EQ(at->hitCfg->maxHurtCount, 2);
  // The copy needs its own hit record, or editing one attack would change the other. FxCfg is not
  // copied, so its path stays empty.
  EXPECT_NE(at->hitCfg.get(), attack.hitCfg.get());
  EXPECT_EQ(at->nodeTargetType, NodeTargetType::FromTargetType);  // keeps the target's value
  EXPECT_EQ(at->FxCfg->PrefabPath, "");

  CreateBulletEvent bullet;
  bullet.OnBulletTypeChange(1);
  bullet._Type = BulletType::DirectionalBullet;
  bullet.BulletCfg->MaxLifeTime = 4;
  auto b = CloneOf(bullet);
  // The clone has to build the configuration class of its source and bind it to itself, not to the
  // original event.
  auto* cfg = dynamic_cast<DirectionalBulletCfg*>(b->BulletCfg.get());
  ASSERT_NE(cfg, nullptr);
  EXPECT_EQ(cfg->bindBulletEvent, b.get());
  EXPECT_EQ(cfg->MaxLifeTime, 4.0f);

  PlayMoveEvent move;
  // Only the keys of a curve are copied, so Loop falls back to Default. A curve without keys is
  // cloned as no curve at all.
  move.curve = AnimationCurve{Keyframe(0, 1), Keyframe(2, 3)};
  move.curve->postWrapMode = WrapMode::Loop;
  move.Distance = 3;
  auto m = CloneOf(move);
  EXPECT_EQ(m->curve->keys(), move.curve->keys());
  EXPECT_EQ(m->curve->postWrapMode, WrapMode::Default);
  EXPECT_EQ(m->Distance, 3.0f);
  move.curve = AnimationCurve();
  EXPECT_FALSE(CloneOf(move)->curve.has_value());

  AddBuffEvent buff;
  buff.buffCfg->BuffParams = {1, 2};
  EXPECT_EQ(CloneOf(buff)->buffCfg->BuffParams, (std::vector<float>{1, 2}));

  // A whole display copies with its events, each parented to the copy.
  LocalSkillSystemSetting::Create();
  LocalSkillDisplayConfig display;
  display.SkillPreviewTime = 4;
  display.AddEvent(CloneOf(fx));
  // Cleared before the display is cloned, so copying is shown to work with no setting registered.
  // This suite has no TearDown, so it must also happen before the test ends.
  SkillSystemSetting::Instance.reset();
  auto displayCopy = display.Clone();
  auto& dc = static_cast<LocalSkillDisplayConfig&>(*displayCopy);
  EXPECT_EQ(dc.SkillPreviewTime, 4.0f);
  ASSERT_EQ(dc.Events.size(), 1u);
  EXPECT_EQ(dc.Events[0]->ParentConfig, &dc);
  EXPECT_EQ(static_cast<PlayFxEvent&>(*dc.Events[0]).PrefabPath, "Fx/boom");

  // Plain records copy deeply through JSON.
  HitCfg hit;
  // Clone goes through the JSON text, which holds the knock-back record only when this is on. Left
  // off, the distance of 6 would not reach the copy.
  hit.isKnockback = true;
  hit.knockBackCfg->knockBackDistance = 6;
  auto copy = hit.Clone();
  auto& h = static_cast<HitCfg&>(*copy);
  EXPECT_EQ(h.knockBackCfg->knockBackDistance, 6.0f);
  EXPECT_NE(h.knockBackCfg.get(), hit.knockBackCfg.get());
}

TEST(SkillEditTest, ChangeHandlers) {
  AttackCircleEvent attack;
  attack.center = {1, 2};
  attack.nodeTargetType = NodeTargetType::Owner;
  // Changing the area always resets nodeTargetType in these calls, but the centre survives a
  // change to Circle and is zeroed by one to Sector.
  attack.OnAreaTypeChange(int(AreaType::Circle));
  EXPECT_EQ(attack.center, Vector2(1, 2));
  EXPECT_EQ(attack.nodeTargetType, NodeTargetType::FromTargetType);
  attack.OnAreaTypeChange(int(AreaType::Sector));
  EXPECT_EQ(attack.center, Vector2(0, 0));

  CreateBulletEvent bullet;
  ASSERT_NE(dynamic_cast<FollowTargetBulletCfg*>(bullet.BulletCfg.get()), nullptr);
  EXPECT_EQ(bullet.BulletCfg->bindBulletEvent, &bullet);
  bullet.OnBulletTypeChange(1);
  ASSERT_NE(dynamic_cast<DirectionalBulletCfg*>(bullet.BulletCfg.get()), nullptr);
  EXPECT_EQ(bullet.BulletCfg->bindBulletEvent, &bullet);

  // Taken after the type change, since that call replaced the configuration. The reference is not
  // used again after the next change at the end of the test.
  BulletCfgBase& cfg = *bullet.BulletCfg;
  cfg.OnDestroyEventChange(1);
  EXPECT_NE(dynamic_cast<DestroyExplosionCfg*>(cfg.destroyCfg.get()), nullptr);
  // An unknown value leaves the record in place, and only 0 removes it.
  cfg.OnDestroyEventChange(7);
  EXPECT_NE(cfg.destroyCfg, nullptr);
  cfg.OnDestroyEventChange(0);
  EXPECT_EQ(cfg.destroyCfg, nullptr);

  // The handler answers an unknown type with a null configuration, where reading a file with such
  // a type raises an error.
  bullet.OnBulletTypeChange(5);
  EXPECT_EQ(bullet.BulletCfg, nullptr);
}

TEST(SkillEditTest, DurationEventSetters) {
  CreateBulletEvent bullet;
  bullet.SetTime(1.0f);
  bullet.Duration = 1.0f;
  // The end stays at 2.0, so a start of 1.5 leaves 0.5. Moving to -1 stops at 0 and stretches the
  // length to 2.0.
  bullet.SetTime(1.5f);
  EXPECT_EQ(bullet.Time(), 1.5f);
  EXPECT_EQ(bullet.Duration, 0.5f);
  EXPECT_EQ(bullet.EndTime(), 2.0f);
  bullet.SetTime(-1.0f);
  EXPECT_EQ(bullet.Time(), 0.0f);
  EXPECT_EQ(bullet.Duration, 2.0f);
  bullet.SetEndTime(3.0f);
  EXPECT_EQ(bullet.Time(), 0.0f);
  EXPECT_EQ(bullet.Duration, 3.0f);

  PlayAnimationEvent anim;
  anim.Duration = 0.5f;
  // An animation has a fixed length, so setting its end moves its start: 2.0 - 0.5 = 1.5. An end
  // of 0.2 would need a start of -0.3, which is clamped to 0.
  anim.SetEndTime(2.0f);
  EXPECT_EQ(anim.Time(), 1.5f);
  EXPECT_EQ(anim.Duration, 0.5f);
  anim.SetEndTime(0.2f);
  EXPECT_EQ(anim.Time(), 0.0f);

  AddBuffEvent instant;
  // An event without length has one time for both ends, and this one has no lower limit.
  instant.SetEndTime(-3.0f);
  EXPECT_EQ(instant.Time(), -3.0f);
  EXPECT_EQ(instant.EndTime(), -3.0f);
}

TEST(SkillEditTest, MoveAndStiffEventsStopAtTheirNeighbours) {
  LocalSkillDisplayConfig d;
  auto& first = Add<StiffEvent>(d, 0.0f, 1.0f);
  auto& second = Add<StiffEvent>(d, 2.0f, 1.0f);
  auto& move = Add<PlayMoveEvent>(d, 0.0f, 5.0f);  // another type: not a neighbour

  // The start stops at 1.0 while the end stays at 3.0, so the second event grows to a length of
  // 2.0.
  second.SetTime(0.5f);  // dragged earlier over the first, which ends at 1.0
  EXPECT_EQ(second.Time(), 1.0f);
  EXPECT_EQ(second.EndTime(), 3.0f);

  // The limit is the neighbour's current start, 1.0 after the move above, not the 2.0 it was added
  // with.
  first.SetEndTime(2.5f);  // dragged later into the second, which starts at 1.0
  EXPECT_EQ(first.EndTime(), 1.0f);
  EXPECT_EQ(first.Time(), 0.0f);

  // The move event overlaps both stiff events without being clamped, because neighbours are looked
  // up within one type.
  move.SetTime(1.0f);
  EXPECT_EQ(move.Time(), 1.0f);
  EXPECT_EQ(move.EndTime(), 5.0f);

  // Outside a display nothing clamps.
  StiffEvent loose;
  loose.SetTime(2.0f);
  loose.Duration = 1.0f;
  loose.SetTime(0.5f);
  EXPECT_EQ(loose.Time(), 0.5f);
  EXPECT_EQ(loose.EndTime(), 3.0f);
}

}  // namespace
}  // namespace corvid::Skill
