#pragma once
// Steps every live bullet once per frame (the frame driver calls it between
// the effects and the deferred actions). Main thread only.
#include "skill/singleton.h"

namespace corvid::Skill {

class BulletManager : public SingletonBehaviour<BulletManager> {
 public:
  void OnUpdate(float deltaTime, bool isPause, bool isPauseLast);
  // Disposes every bullet and empties the pool.
  void Clear();

 protected:
  void Dispose(bool disposing) override { Clear(); }
};

}  // namespace corvid::Skill
