#include "tools/script_reloader.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "boot/event_system.h"
#include "boot/game_thread_queue.h"
#include "boot/lua_manager.h"
#include "boot/lua_script_value.h"
#include "platform/core/log.h"
#include "platform/core/process_state.h"
#include "platform/core/file_util.h"
#include "platform/io/file_watcher.h"
#include "platform/lua/lua_call.h"
#include "platform/lua/lua_state.h"

namespace corvid {

namespace {

struct State {
  std::vector<std::string> roots;  // longest first: the deepest root names a module
  std::unique_ptr<FileWatcher> watcher;
};

State& S() {
  static State state;
  return state;
}

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

std::string RelativeToRoot(const std::string& path, const std::string& root) {
  if (path.size() <= root.size() + 1 || path.compare(0, root.size(), root) != 0 || path[root.size()] != '/') return "";
  return path.substr(root.size() + 1);
}

// The traceback handler of a protected call.
int Traceback(lua_State* L) {
  luaL_traceback(L, L, lua_tostring(L, 1), 1);
  return 1;
}

// Copies the new module table's fields into the loaded one (lua stack: old, new).
void MergeInto(lua_State* L, int old_index, int new_index) {
  lua_pushnil(L);
  while (lua_next(L, new_index) != 0) {
    lua_pushvalue(L, -2);
    lua_insert(L, -2);
    lua_rawset(L, old_index);
  }
}

bool IsBootScript(const std::string& relative) {
  const std::string& boot = LuaManager::m_BootLua.empty() ? std::string("Bootstrap.lua") : LuaManager::m_BootLua;
  return relative == boot || relative + ".lua" == boot;
}

}  // namespace

Status ScriptReloader::Start(std::vector<std::string> roots) {
  Stop();
  std::sort(roots.begin(), roots.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  auto& s = S();
  s.roots = roots;
  s.watcher = std::make_unique<FileWatcher>();
  Status started = s.watcher->Start(roots, [](const std::string& path, FileWatcher::Change change) {
    if (!EndsWith(path, ".lua")) return;
    if (change == FileWatcher::Change::Written) OnWritten(path);
    else OnRemoved(path);
  });
  if (!started) s.watcher.reset();
  return started;
}

void ScriptReloader::Stop() {
  auto& s = S();
  if (s.watcher) s.watcher->Stop();
  s.watcher.reset();
  s.roots.clear();
}

CORVID_PROCESS_RESET(ScriptReloader, &ScriptReloader::Stop);

bool ScriptReloader::Running() { return S().watcher != nullptr; }

// Before the start-up has brought the queue up no script is loaded yet: the
// first require reads the saved text, and there is nothing to hand on.
void ScriptReloader::OnWritten(const std::string& path) {
  if (GameThreadQueue::IsInited()) GameThreadQueue::Dispatch([path] { Reload(path); });
}

void ScriptReloader::OnRemoved(const std::string& path) {
  if (!GameThreadQueue::IsInited()) return;
  GameThreadQueue::Dispatch([path] {
    Log::Error("script " + path + " was deleted or renamed away; the loaded one stays");
  });
}

std::vector<std::string> ScriptReloader::ModuleNames(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& root : S().roots) {
    std::string relative = RelativeToRoot(path, root);
    if (relative.empty() || !EndsWith(relative, ".lua")) continue;
    relative.resize(relative.size() - 4);
    std::string dotted = relative;
    std::replace(dotted.begin(), dotted.end(), '/', '.');
    for (const auto& n : {dotted, relative})
      if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
  }
  return names;
}

bool ScriptReloader::Reload(const std::string& path) {
  LuaState* state = LuaManager::GetState();
  return state != nullptr && Reload(*state, path);
}

bool ScriptReloader::Reload(LuaState& live, const std::string& path) {
  if (live.Disposed()) return false;
  LuaState* state = &live;
  lua_State* L = state->L();
  const auto text = ReadWholeFile(path);
  if (!text) {
    Log::Error("script " + path + " cannot be read (" + text.error() + "); the loaded one stays");
    return false;
  }
  const std::vector<std::string> names = ModuleNames(path);
  const std::string name = names.empty() ? path : names.front();
  const int top = lua_gettop(L);
  lua_pushcfunction(L, &Traceback);
  const int handler = lua_gettop(L);
  // The chunk name "@path" makes the messages name the file and the line.
  if (luaL_loadbuffer(L, text->data(), text->size(), ("@" + path).c_str()) != 0) {
    Log::Error(std::string("script reload failed, the loaded one stays: ") + lua_tostring(L, -1));
    lua_settop(L, top);
    return false;
  }
  bool boot = false;
  for (const auto& root : S().roots) boot = boot || IsBootScript(RelativeToRoot(path, root));
  // The loaded module's name, if any of its names is loaded.
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "loaded");
  const int loaded = lua_gettop(L);
  std::string module;
  for (const auto& n : names) {
    lua_getfield(L, loaded, n.c_str());
    const bool present = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (present) {
      module = n;
      break;
    }
  }
  if (!boot && module.empty()) {
    lua_settop(L, top);  // not loaded yet: its first require reads the new text
  } else {
    lua_pushvalue(L, handler + 1);  // the chunk
    lua_pushstring(L, (module.empty() ? name : module).c_str());
    if (lua_pcall(L, 1, 1, handler) != 0) {
      Log::Error("script reload failed, the loaded one stays: " + std::string(lua_tostring(L, -1)));
      lua_settop(L, top);
      return false;
    }
    const int result = lua_gettop(L);
    if (!module.empty()) {
      lua_getfield(L, loaded, module.c_str());
      const int old = lua_gettop(L);
      if (lua_istable(L, old) && lua_istable(L, result)) {
        MergeInto(L, old, result);
      } else {
        if (lua_isnil(L, result)) lua_pushboolean(L, 1);
        else lua_pushvalue(L, result);
        lua_setfield(L, loaded, module.c_str());
      }
    }
    lua_settop(L, top);
    if (boot) {
      LuaFunction on_event = state->GetFunction("_OnEvent", false);
      Engine::EventSystem::SetLuaFunction(on_event.Valid() ? std::make_shared<LuaScriptFunction>(on_event) : nullptr);
    }
    Log::Info("reloaded " + (module.empty() ? name : module) + " from " + path);
  }
  LuaFunction hook = state->GetFunction("OnScriptChanged", false);
  if (hook.Valid()) hook.Call(module.empty() ? (boot ? std::string("Bootstrap") : name) : module);
  return true;
}

}  // namespace corvid
