#pragma once
// The one Lua state of a client: creation with the standard libraries and the
// file loader installed (every `require`, `dofile` and `loadfile` goes through
// LuaFileUtil::Instance()), running chunks and files with a traceback on
// error, and global function lookup and calls. Dispose invalidates every
// LuaRef into the state. Main thread only (the class registration worker
// borrows the state while the main thread keeps its hands off it).
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/lua/lua_ref.h"

struct lua_State;

namespace corvid {

class LuaState {
 public:
  LuaState();
  ~LuaState();
  LuaState(const LuaState&) = delete;
  LuaState& operator=(const LuaState&) = delete;

  // The state that owns L (any of its threads), or null.
  static LuaState* From(lua_State* L);

  lua_State* L() const { return L_; }
  bool Disposed() const { return L_ == nullptr; }
  // Closes the state; every reference into it turns invalid. Idempotent.
  void Dispose();

  // Runs the runtime's own start script (coroutine helpers and the like); once.
  void Start();
  bool Started() const { return started_; }

  // Runs a chunk; on error logs "<message>\n<traceback>" and returns false.
  bool DoString(std::string_view chunk, std::string_view chunkName = "chunk");
  // Reads the file through the current LuaFileUtil and runs it; a file that
  // no source supplies is logged with every place searched.
  bool DoFile(std::string_view fileName);
  // `require(name)` from native code; errors logged, false on failure.
  bool Require(std::string_view name);

  // The global (dotted names walk tables: "Engine.EventSystem.Send") as a
  // function reference. Missing or not a function: empty, and with
  // `report` an error line "Lua function <name> not exists".
  LuaFunction GetFunction(std::string_view name, bool report = true) const;
  // Looks up and calls a global function without arguments; false when it is
  // missing (reported only with `report`) or raised an error (always logged).
  bool CallGlobal(std::string_view name, bool report = true) const;

  // The last error message of DoString / DoFile / CallGlobal (message and traceback).
  const std::string& LastError() const { return last_error_; }
  void SetLastError(std::string error) { last_error_ = std::move(error); }

  // Bytes held by the Lua allocator.
  size_t MemoryBytes() const;
  // Full garbage collection (tests, leaks).
  void Collect();

  const std::shared_ptr<lua_detail::StateLife>& Life() const { return life_; }

 private:
  lua_State* L_ = nullptr;
  std::shared_ptr<lua_detail::StateLife> life_;
  bool started_ = false;
  std::string last_error_;
};

}  // namespace corvid
