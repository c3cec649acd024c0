/*
 * Looks up the scene objects that skills use and converts between angles and directions.
 * OnInitSceneData fills the shared handles, leaving one empty when its object is missing or
 * inactive. The other methods are plain arithmetic, except that RandomRange advances the shared
 * generator.
 */
#include "skill/skill_scene_data.h"

#include <cmath>

#include "skill/skill_physic_utilities.h"

namespace corvid::Skill {

namespace {
SceneObject* FindActive(const std::string& name) {
  SceneObject* o = SceneObject::Find(name);
  return o && o->ActiveInHierarchy() ? o : nullptr;
}
}  // namespace

void SkillSceneData::OnInitSceneData() {
  EffectRoot = FindActive(EffectRootName);
  ModelRoot = FindActive(ModelRootName);
  SceneObject* camera = SceneObject::FindWithTag("MainCamera");
  MainCamera = camera && camera->ActiveInHierarchy() ? camera : nullptr;
}

int SkillSceneData::RandomRange(int minInclusive, int maxInclusive) {
  if (maxInclusive <= minInclusive) return minInclusive;
  // The generator's raw output is the same on every platform; a library
  // distribution's mapping of it is not.
  const uint32_t span = uint32_t(int64_t(maxInclusive) - minInclusive + 1);
  // Worked in 64 bits so that the subtraction cannot overflow int: -2 to 2 gives a span of 5, and
  // remainders 0 to 4 become -2 to 2.
  return int(int64_t(minInclusive) + int64_t(Random() % span));
}

Quaternion SkillSceneData::DirectionToRotation(Vector3 d) {
  // atan2 measures from +x while forward is +y, hence the minus 90: (0, 1) gives 0 degrees and (1,
  // 0) gives -90.
  return Quaternion::AngleAxis(std::atan2(d.y, d.x) * SkillPhysicUtilities::RAD2DEG - 90.0f, Vector3::forward);
}

Quaternion SkillSceneData::EulerAngleToRotation(float a) { return Quaternion::AngleAxis(a, Vector3::forward); }

Vector3 SkillSceneData::RotationToDirection(float a) {
  float r = (a + 90.0f) * SkillPhysicUtilities::DEG2RAD;
  return {std::cos(r), std::sin(r), 0.0f};
}

}  // namespace corvid::Skill
