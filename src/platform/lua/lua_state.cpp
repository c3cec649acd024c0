#include "platform/lua/lua_state.h"

#include <lua.hpp>

#include <string>

#include "platform/core/log.h"
#include "platform/lua/lua_call.h"
#include "platform/lua/lua_file_util.h"
#include "platform/lua/lua_start_script.h"

namespace corvid {

namespace {

// Registry key of the owning LuaState.
char g_state_key;

std::string ModuleFileName(std::string_view module) {
  std::string name(module);
  // "Manager.LoginD" is the module Manager/LoginD; "Bootstrap.lua" stays a file name.
  const bool has_ext = name.size() > 4 && name.compare(name.size() - 4, 4, ".lua") == 0;
  const size_t stem = has_ext ? name.size() - 4 : name.size();
  for (size_t i = 0; i < stem; ++i)
    if (name[i] == '.') name[i] = '/';
  return name;
}

std::string NotFound(std::string_view fileName) {
  std::string out;
  for (const std::string& place : LuaFileUtil::Instance().SearchedPlaces(fileName)) out += "\n\tno file '" + place + "'";
  return out;
}

// Chunk names start with '@' so that messages and tracebacks show the file name.
int LoadChunk(lua_State* L, const std::string& text, const std::string& fileName) {
  std::string chunk(1, '@');
  chunk += LuaFileUtil::LuaFileName(fileName);
  return luaL_loadbuffer(L, text.data(), text.size(), chunk.c_str());
}

// Loads the script text of `fileName` as a chunk; on failure pushes the message.
int LoadScript(lua_State* L, const std::string& fileName, bool* found) {
  std::optional<std::string> text = LuaFileUtil::Instance().ReadFile(fileName);
  *found = text.has_value();
  if (!text) {
    const std::string msg = "cannot open " + fileName + NotFound(fileName);
    lua_pushlstring(L, msg.data(), msg.size());
    return LUA_ERRFILE;
  }
  return LoadChunk(L, *text, fileName);
}

// package.loaders entry: every module comes through the current LuaFileUtil.
int Searcher(lua_State* L) {
  const std::string name = ModuleFileName(luaL_checkstring(L, 1));
  std::optional<std::string> text = LuaFileUtil::Instance().ReadFile(name);
  if (!text) {
    const std::string msg = NotFound(name);
    lua_pushlstring(L, msg.data(), msg.size());
    return 1;
  }
  if (LoadChunk(L, *text, name) != 0) {
    return luaL_error(L, "error loading module '%s':\n\t%s", lua_tostring(L, 1), lua_tostring(L, -1));
  }
  return 1;
}

int DoFileFn(lua_State* L) {
  const std::string name = luaL_checkstring(L, 1);
  lua_settop(L, 1);
  bool found = false;
  if (LoadScript(L, name, &found) != 0) return lua_error(L);
  lua_call(L, 0, LUA_MULTRET);
  return lua_gettop(L) - 1;
}

int LoadFileFn(lua_State* L) {
  const std::string name = luaL_checkstring(L, 1);
  bool found = false;
  if (LoadScript(L, name, &found) != 0) {
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
  }
  return 1;
}

// tostring(value at i), as the scripts' own print shows it.
std::string ToText(lua_State* L, int i) {
  lua_getglobal(L, "tostring");
  lua_pushvalue(L, i);
  lua_call(L, 1, 1);
  size_t len = 0;
  const char* s = lua_tolstring(L, -1, &len);
  std::string out = s ? std::string(s, len) : std::string();
  lua_pop(L, 1);
  return out;
}

// print goes to the engine log, arguments separated by tabs.
int PrintFn(lua_State* L) {
  const int n = lua_gettop(L);
  std::string line;
  lua_getglobal(L, "tostring");
  for (int i = 1; i <= n; ++i) {
    lua_pushvalue(L, -1);
    lua_pushvalue(L, i);
    lua_call(L, 1, 1);
    size_t len = 0;
    const char* s = lua_tolstring(L, -1, &len);
    if (!s) return luaL_error(L, "'tostring' must return a string to 'print'");
    if (i > 1) line.push_back('\t');
    line.append(s, len);
    lua_pop(L, 1);
  }
  Log::Info(line);
  return 0;
}

// print_error(...): like print, at error level (the beats report script errors with it).
int PrintErrorFn(lua_State* L) {
  std::string line;
  for (int i = 1; i <= lua_gettop(L); ++i) {
    if (i > 1) line.push_back('\t');
    line += ToText(L, i);
  }
  Log::Error(line);
  return 0;
}

// IsNil(v): nil, or an engine object that has been destroyed.
int IsNilFn(lua_State* L) {
  if (lua_isnoneornil(L, 1)) {
    lua_pushboolean(L, 1);
    return 1;
  }
  lua_detail::Box* b = lua_detail::ToBox(L, 1);
  lua_pushboolean(L, b && !lua_detail::BoxObject(b));
  return 1;
}

bool RunProtected(LuaState& state, int nargs) {
  lua_State* L = state.L();
  // function and arguments are on top; slide the traceback handler under them.
  const int fn = lua_gettop(L) - nargs;
  lua_detail::PushTracebackHandler(L);
  lua_insert(L, fn);
  const int rc = lua_pcall(L, nargs, 0, fn);
  lua_remove(L, fn);
  if (rc != 0) {
    std::string error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(error without a message)";
    lua_pop(L, 1);
    Log::Error(error);
    state.SetLastError(std::move(error));
    return false;
  }
  return true;
}

// After a load: runs the chunk, or logs the load error and gives false.
bool RunLoaded(LuaState& state, int load_status) {
  if (load_status == 0) return RunProtected(state, 0);
  lua_State* L = state.L();
  std::string error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(error without a message)";
  lua_pop(L, 1);
  Log::Error(error);
  state.SetLastError(std::move(error));
  return false;
}

}  // namespace

LuaState::LuaState() {
  L_ = luaL_newstate();
  life_ = std::make_shared<lua_detail::StateLife>();
  life_->L = L_;
  luaL_openlibs(L_);
  lua_pushlightuserdata(L_, &g_state_key);
  lua_pushlightuserdata(L_, this);
  lua_rawset(L_, LUA_REGISTRYINDEX);

  // Keep package.preload (socket.core and mime.core go there); every other
  // module comes from the file loader.
  lua_getglobal(L_, "package");
  lua_getfield(L_, -1, "loaders");
  lua_rawgeti(L_, -1, 1);
  lua_newtable(L_);
  lua_insert(L_, -2);
  lua_rawseti(L_, -2, 1);
  lua_pushcfunction(L_, &Searcher);
  lua_rawseti(L_, -2, 2);
  lua_setfield(L_, -3, "loaders");
  lua_pop(L_, 2);

  lua_register(L_, "dofile", &DoFileFn);
  lua_register(L_, "loadfile", &LoadFileFn);
  lua_register(L_, "print", &PrintFn);
  lua_register(L_, "IsNil", &IsNilFn);
  lua_register(L_, "print_error", &PrintErrorFn);
}

LuaState::~LuaState() { Dispose(); }

LuaState* LuaState::From(lua_State* L) {
  if (!L) return nullptr;
  lua_pushlightuserdata(L, &g_state_key);
  lua_rawget(L, LUA_REGISTRYINDEX);
  auto* s = static_cast<LuaState*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return s;
}

void LuaState::Dispose() {
  if (!L_) return;
  lua_State* L = L_;
  // References die with the state: nothing may unref into a closed state.
  life_->L = nullptr;
  L_ = nullptr;
  lua_close(L);
}

void LuaState::Start() {
  if (started_ || !L_) return;
  started_ = true;
  DoString(kLuaStartScript, "=corvid_start");
}

bool LuaState::DoString(std::string_view chunk, std::string_view chunkName) {
  if (!L_) return false;
  const std::string name(chunkName);
  return RunLoaded(*this, luaL_loadbuffer(L_, chunk.data(), chunk.size(), name.c_str()));
}

bool LuaState::DoFile(std::string_view fileName) {
  if (!L_) return false;
  bool found = false;
  return RunLoaded(*this, LoadScript(L_, std::string(fileName), &found));
}

bool LuaState::Require(std::string_view name) {
  if (!L_) return false;
  lua_getglobal(L_, "require");
  lua_pushlstring(L_, name.data(), name.size());
  return RunProtected(*this, 1);
}

LuaFunction LuaState::GetFunction(std::string_view name, bool report) const {
  if (!L_) return {};
  const int top = lua_gettop(L_);
  lua_pushvalue(L_, LUA_GLOBALSINDEX);
  size_t start = 0;
  while (start <= name.size() && lua_istable(L_, -1)) {
    size_t dot = name.find('.', start);
    if (dot == std::string_view::npos) dot = name.size();
    const std::string part(name.substr(start, dot - start));
    lua_getfield(L_, -1, part.c_str());
    lua_remove(L_, -2);
    start = dot + 1;
  }
  LuaFunction fn;
  if (lua_isfunction(L_, -1)) fn = LuaFunction(LuaRef::FromStack(L_, -1));
  lua_settop(L_, top);
  if (!fn.Valid() && report) Log::Error("Lua function " + std::string(name) + " not exists");
  return fn;
}

bool LuaState::CallGlobal(std::string_view name, bool report) const {
  LuaFunction fn = GetFunction(name, report);
  return fn.Valid() && fn.Call();
}

size_t LuaState::MemoryBytes() const {
  if (!L_) return 0;
  return static_cast<size_t>(lua_gc(L_, LUA_GCCOUNT, 0)) * 1024 + static_cast<size_t>(lua_gc(L_, LUA_GCCOUNTB, 0));
}

void LuaState::Collect() {
  if (L_) lua_gc(L_, LUA_GCCOLLECT, 0);
}

}  // namespace corvid
