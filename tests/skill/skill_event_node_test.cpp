// Timeline nodes over skill events: times through the event's setters, the
// shift that keeps the length, the factory typed with the event's own type.
#include <gtest/gtest.h>

#include "skill/skill_display_config.h"
#include "skill/skill_event_node.h"

namespace corvid::Skill {
namespace {

std::string JsonWriterText(const CurationData& data) {
  JsonWriter w;
  data.Serialize(w);
  return w.Take();
}

template <class T>
T& Add(LocalSkillDisplayConfig& d, float time, float duration) {
  auto e = std::make_unique<T>();
  e->SetTime(time);
  e->Duration = duration;
  return static_cast<T&>(*d.AddEvent(std::move(e)));
}

TEST(SkillEventNodeTest, MoveTimeShiftsKeepingTheLength) {
  LocalSkillDisplayConfig d;
  PlayFxEvent& fx = Add<PlayFxEvent>(d, 2, 1);
  SkillEventNode<PlayFxEvent> node(&fx);
  EXPECT_EQ(node.MoveTime(), 1.0f);
  node.SetMoveTime(-5);
  EXPECT_EQ(fx.Time(), 0.0f);
  EXPECT_EQ(fx.EndTime(), 1.0f);

  // The end is clamped by the next stiffness, and the start follows it.
  StiffEvent& stiff = Add<StiffEvent>(d, 2, 1);
  Add<StiffEvent>(d, 3.5f, 1);
  auto stiffNode = SkillEventBase::CreateBindTimeLineNode(&stiff);
  stiffNode->SetMoveTime(1);
  EXPECT_EQ(stiff.Time(), 2.5f);
  EXPECT_EQ(stiff.EndTime(), 3.5f);

  AttackCircleEvent instant;
  instant.SetTime(4);
  EXPECT_EQ(SkillEventNode<AttackCircleEvent>(&instant).MoveTime(), 0.0f);
}

TEST(SkillEventNodeTest, FactoryBindsTheConcreteType) {
  PlayFxEvent fx;
  fx.Name = "burst";
  std::unique_ptr<TimeLineNode> node = SkillEventBase::CreateBindTimeLineNode(&fx);
  auto* typed = dynamic_cast<SkillEventNode<PlayFxEvent>*>(node.get());
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(node->NodeColor(), (Color{0, 0, 1, 1}));
  EXPECT_EQ(typed->CurationType(), "TNode");
  EXPECT_EQ(node->Name(), "burst");
  EXPECT_EQ(node->NodeData(), &fx);
  EXPECT_EQ(SkillEventBase::CreateBindTimeLineNode(nullptr), nullptr);

  // Without an event: zero times, an empty name, the base colour; a record of
  // another type is an invalid cast.
  SkillEventNode<PlayFxEvent> empty;
  EXPECT_EQ(empty.Time(), 0.0f);
  EXPECT_EQ(empty.Name(), "");
  EXPECT_EQ(empty.NodeColor(), (Color{0, 1, 1, 1}));
  StiffEvent stiff;
  EXPECT_THROW(empty.SetNodeData(&stiff), CastError);
  empty.SetNodeData(nullptr);
}

TEST(SkillEventNodeTest, SerializeCopyAndClone) {
  PlayAnimationEvent anim;
  anim.SetTime(1);
  anim.Duration = 0.5f;
  anim.AnimationName = "attack";
  SkillEventNode<PlayAnimationEvent> node(&anim);
  EXPECT_EQ(JsonWriterText(node), anim.ToJsonText());

  // An empty node reads into a record of its own.
  SkillEventNode<PlayAnimationEvent> reader;
  JsonDocument doc = JsonDocument::Parse(anim.ToJsonText());
  reader.Deserialize(doc.Root());
  ASSERT_NE(reader.Data(), nullptr);
  EXPECT_EQ(reader.Data()->AnimationName, "attack");
  EXPECT_EQ(reader.Data()->Duration, 0.5f);

  SkillEventNode<PlayAnimationEvent> target;
  node.Copy(target);
  ASSERT_NE(target.Data(), nullptr);
  EXPECT_EQ(target.Data()->AnimationName, "attack");
  SkillEventNode<PlayAnimationEvent>().Copy(target);
  EXPECT_EQ(target.Data(), nullptr);

  auto clone = node.Clone();
  ASSERT_NE(clone->Data(), nullptr);
  EXPECT_NE(clone->Data(), &anim);
  EXPECT_EQ(clone->Data()->AnimationName, "attack");
}

}  // namespace
}  // namespace corvid::Skill
