#pragma once
// The native Lua modules linked into the client. Ours: struct (binary
// packing by format string), cmsgpack and cmsgpack.safe (MessagePack),
// pb (protocol buffers from a serialized FileDescriptorSet). Debian's:
// lpeg, cjson and cjson.safe, socket.core and mime.core.
//
// Each luaopen_* follows the Lua convention: it leaves the module table on
// the stack and returns 1; ours also set the global of their name (as the
// modules scripts know do).
struct lua_State;

extern "C" {
int luaopen_struct(lua_State* L);
int luaopen_cmsgpack(lua_State* L);
int luaopen_cmsgpack_safe(lua_State* L);
int luaopen_pb(lua_State* L);
int luaopen_lpeg(lua_State* L);
int luaopen_cjson(lua_State* L);
int luaopen_cjson_safe(lua_State* L);
int luaopen_socket_core(lua_State* L);
int luaopen_mime_core(lua_State* L);
}

namespace corvid {

// The client's start-up set, in this order: pb, struct and lpeg opened
// directly; then cjson, cjson.safe, cmsgpack and cmsgpack.safe opened and
// stored in package.loaded under those names. The stack is left empty.
void OpenNativeLuaModules(lua_State* L);

// Registers socket.core and mime.core as preloadable modules.
void PreloadLuaSocket(lua_State* L);

}  // namespace corvid
