#pragma once
// The runtime's own start script: the beat lists and the coroutine helpers.
// LuaState::Start runs it once.
namespace corvid {
extern const char kLuaStartScript[];
}
