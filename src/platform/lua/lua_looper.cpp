/*
 * Runs a Lua state's global frame functions from the host's loop, holding on to them between
 * SetState calls.
 */
#include "platform/lua/lua_looper.h"

#include "platform/lua/lua_call.h"
#include "platform/lua/lua_state.h"
#include "platform/core/time.h"

namespace corvid {

void LuaLooper::SetState(LuaState* state) {
  state_ = state;
  // Dropping the stored functions along with the state turns the frame methods into no-ops.
  if (!state || state->Disposed()) {
    state_ = nullptr;
    update_ = {};
    late_update_ = {};
    fixed_update_ = {};
    return;
  }
  // Start comes before the lookups, whose results are kept until the next SetState; a function
  // that is not valid is skipped each frame.
  state->Start();
  update_ = state->GetFunction("Update");
  late_update_ = state->GetFunction("LateUpdate");
  fixed_update_ = state->GetFunction("FixedUpdate");
}

void LuaLooper::Update() {
  if (state_ && update_.Valid()) update_.Call(Time::DeltaTime(), Time::UnscaledDeltaTime());
}

void LuaLooper::LateUpdate() {
  if (state_ && late_update_.Valid()) late_update_.Call();
}

void LuaLooper::FixedUpdate() {
  if (state_ && fixed_update_.Valid()) fixed_update_.Call(Time::FixedDeltaTime());
}

}  // namespace corvid
