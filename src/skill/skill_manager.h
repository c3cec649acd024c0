#pragma once
// The managers of skill playback and the frame driver. A host brings the
// system up with SkillSystemHost::BringUp (or the same steps by hand), makes
// actors and displays, calls SkillEditorLogicManager::SystemUpdate once per
// frame, and ends with SkillSystemHost::TearDown. Nothing starts by itself.
// Main thread only.
#include "skill/singleton.h"

namespace corvid::Skill {

// Steps every live display once per frame.
class SkillManager : public SingletonBehaviour<SkillManager> {
 public:
  // Steps the displays at indices 0 to (the pool's count at the start) - 1.
  void OnUpdate(float deltaTime, bool isPause, bool isPauseLast);
  // Disposes every display, last first, and empties the pool.
  void Clear();

 protected:
  void Dispose(bool disposing) override { Clear(); }
};

// Carried for hosts that look for it; it does nothing.
class EntityManager : public SingletonBehaviour<EntityManager> {};

class SkillEditorLogicManager : public SingletonBehaviour<SkillEditorLogicManager> {
 public:
  // The frame: displays, idle actors, effects, bullets, deferred actions, in
  // that order, each with the same three arguments; then what was disposed
  // during the frame is released. isPause says this frame is paused,
  // isPauseLast that the previous one was. A non-finite step counts as 0.
  void SystemUpdate(float deltaTime, bool isPause, bool isPauseLast);
};

class SkillSystemHost {
 public:
  // The system setting, the five manager singletons, then the scene data's
  // roots and camera. The host fills the friend and enemy lists afterwards.
  static void BringUp();
  // Displays, bullets, effects, deferred actions, then every actor; the
  // disposed objects are released.
  static void TearDown();
};

}  // namespace corvid::Skill
