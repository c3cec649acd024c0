#pragma once
// The per-frame looper: a component that drives the scripts' own beats.
// Scripts add functions to the beat lists that the runtime's start script
// defines, `UpdateBeat:Add(fn, self)`, `LateUpdateBeat:Add(...)`,
// `FixedUpdateBeat:Add(...)` (and `:Remove(fn, self)`), and the coroutine
// helpers (`coroutine.start`, `coroutine.wait`, `coroutine.step`,
// `coroutine.stop`) resume on the update beat. The looper calls the three
// beats from the component's Update, LateUpdate and FixedUpdate. A script
// error in one beat function is logged with its traceback and the others
// still run. Main thread only.
#include "platform/core/component.h"
#include "platform/lua/lua_ref.h"

namespace corvid {

class LuaState;

class LuaLooper : public Component {
 public:
  // Attaches the looper to `state` (which must have been started); none detaches.
  void SetState(LuaState* state);
  LuaState* State() const { return state_; }
  // Detaches and stops calling the beats (LuaManager.Shutdown).
  void Stop() { SetState(nullptr); }

 protected:
  void Update() override;
  void LateUpdate() override;
  void FixedUpdate() override;
  void OnDestroy() override { Stop(); }

 private:
  LuaState* state_ = nullptr;
  LuaFunction update_, late_update_, fixed_update_;
};

}  // namespace corvid
