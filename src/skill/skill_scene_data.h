#pragma once
// What the skill system shares with the scene it runs in: where actors and
// effects are placed, who is friend and enemy, the main camera, and the
// rotations of the x-y playfield (forward is +y, turns are about z in
// degrees). Main thread only.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/math/quaternion.h"
#include "platform/math/vector3.h"
#include "platform/core/object.h"
#include "platform/core/scene_object.h"

namespace corvid::Skill {

class Actor;

class SkillSceneData {
 public:
  static inline std::string EffectRootName = "instance/Effects";
  static inline Handle<SceneObject> EffectRoot;
  static inline std::string ModelRootName = "instance/Models";
  static inline Handle<SceneObject> ModelRoot;
  static inline bool isShowGizmo = false;
  // Filled by the host; none until then.
  static inline std::vector<Actor*>* AllActor = nullptr;
  static inline std::vector<Actor*>* Friends = nullptr;
  static inline std::vector<Actor*>* Enemys = nullptr;
  // The scene object of the main camera (tagged "MainCamera").
  static inline Handle<SceneObject> MainCamera;
  static inline Vector3 Forward{0, 1, 0};
  // The random choices of playback (a knock-back without a direction) come
  // from here, so that a preview or a test seeded alike repeats itself.
  static inline std::mt19937 Random{20241224u};
  static void SeedRandom(uint32_t seed) { Random.seed(seed); }
  // A whole number from minInclusive to maxInclusive.
  static int RandomRange(int minInclusive, int maxInclusive);

  // Looks up the two roots among the active scene objects and the main camera.
  static void OnInitSceneData();

  // The turn about z that takes Forward onto d.
  static Quaternion DirectionToRotation(Vector3 d);
  static Quaternion EulerAngleToRotation(float a);
  static Vector3 RotationToDirection(float a);
  static Vector3 RotationToDirection(const Quaternion& q) { return q * Forward; }
};

}  // namespace corvid::Skill
