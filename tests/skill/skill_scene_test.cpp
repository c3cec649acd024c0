// The parts of the skill system that live in a running scene.
#include <gtest/gtest.h>

#include "platform/core/engine_loop.h"
#include "platform/core/scene_object.h"
#include "skill/singleton.h"
#include "skill/skill_scene_data.h"
#include "skill/utilities_function.h"

namespace corvid::Skill {
namespace {

class Director : public SingletonComponent<Director> {};

TEST(SkillSceneTest, SingletonComponentOwnsAPersistentObject) {
  EngineLoop engine;
  EXPECT_EQ(Director::Instance(), nullptr);
  Director* d = Director::Create();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Director::Create(), d);
  EXPECT_TRUE(d->GetSceneObject()->Persistent());
  EXPECT_EQ(d->GetSceneObject()->Name(), "Skill.Director");  // the type's name as scripts write it

  // A second copy made by hand removes its own object.
  SceneObject* other = SceneObject::Create("copy");
  Handle<SceneObject> copy(other);
  other->AddComponent<Director>();
  engine.Step(0.016);
  EXPECT_FALSE(copy);
  EXPECT_EQ(Director::Instance(), d);

  UtilitiesFunction::DoDestroy(d->GetSceneObject());
  engine.Step(0.016);
  EXPECT_EQ(Director::Instance(), nullptr);
}

TEST(SkillSceneTest, SceneDataFindsItsRoots) {
  EngineLoop engine;
  SkillSceneData::OnInitSceneData();
  EXPECT_FALSE(SkillSceneData::EffectRoot);
  SceneObject* instance = SceneObject::Create("instance");
  SceneObject* effects = SceneObject::Create("Effects");
  effects->GetTransform()->SetParent(instance->GetTransform());
  SceneObject* models = SceneObject::Create("Models");
  models->GetTransform()->SetParent(instance->GetTransform());
  models->SetActive(false);
  SceneObject* camera = SceneObject::Create("Main Camera");
  camera->SetTag("MainCamera");
  SkillSceneData::OnInitSceneData();
  EXPECT_EQ(SkillSceneData::EffectRoot.Get(), effects);
  EXPECT_FALSE(SkillSceneData::ModelRoot);  // inactive objects are not found
  EXPECT_EQ(SkillSceneData::MainCamera.Get(), camera);
}

}  // namespace
}  // namespace corvid::Skill
