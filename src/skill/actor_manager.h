#pragma once
// Steps every actor that plays no skill once per frame: the idle return of
// its animations, its knock-back, then the host's extensions. Actors that
// play a skill are left to their display. Main thread only.
#include <functional>
#include <vector>

#include "skill/singleton.h"

namespace corvid::Skill {

class Actor;

using ActorExtensionUpdateFunc = std::function<void(Actor* actor, float deltaTime, bool isPause, bool isPauseLast)>;

class ActorManager : public SingletonBehaviour<ActorManager> {
 public:
  // Called in list order for each idle actor, after its own step.
  std::vector<ActorExtensionUpdateFunc> ExtensionUpdateFuncs;

  void OnUpdate(float deltaTime, bool isPause, bool isPauseLast);
};

// Steps the effects that no timeline event controls: their clock, their
// particles, and their end once the clock leaves [0, MaxLifeTime].
class FxObjectManager : public SingletonBehaviour<FxObjectManager> {
 public:
  void OnUpdate(float deltaTime, bool isPause, bool isPauseLast);
  // Disposes every effect, last first, and empties the pool.
  void Clear();

 protected:
  void Dispose(bool disposing) override { Clear(); }
};

}  // namespace corvid::Skill
