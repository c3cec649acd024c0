// cmsgpack: MessagePack encoding of Lua values, on msgpack-c.
//   cmsgpack.pack(...) -> string of every value encoded in turn
//   cmsgpack.unpack(s) -> every value decoded from s
//   cmsgpack.unpack_one(s [, offset]) -> next offset (-1 at the end), value
//   cmsgpack.unpack_limit(s, limit [, offset]) -> next offset, up to `limit` values
// Tables whose keys are exactly 1..n (or none) become arrays, other tables maps;
// integral numbers become integers, the others doubles. Nesting deeper than
// 16 tables encodes nil. cmsgpack.safe has the same functions, which return
// nil and the message instead of raising an error.
#include <lua.hpp>
#include <msgpack.h>

#include <cmath>
#include <cstring>
#include <string>

#include "platform/lua/lua_modules.h"

namespace {

constexpr int kMaxNesting = 16;

int SbufferWrite(void* data, const char* buf, size_t len) {
  return msgpack_sbuffer_write(static_cast<msgpack_sbuffer*>(data), buf, len);
}

// Whether the table is a sequence 1..n (an empty table is one, as the
// MessagePack module scripts know encodes it: an empty array); n in `length`.
bool IsArray(lua_State* L, int idx, size_t* length) {
  size_t count = 0;
  lua_Number max = 0;
  lua_pushnil(L);
  while (lua_next(L, idx)) {
    lua_pop(L, 1);
    if (lua_type(L, -1) != LUA_TNUMBER) {
      lua_pop(L, 1);
      return false;
    }
    const lua_Number k = lua_tonumber(L, -1);
    if (k < 1 || std::floor(k) != k) {
      lua_pop(L, 1);
      return false;
    }
    if (k > max) max = k;
    ++count;
  }
  *length = count;
  return max == static_cast<lua_Number>(count);
}

void Encode(lua_State* L, msgpack_packer* pk, int idx, int level);

void EncodeTable(lua_State* L, msgpack_packer* pk, int idx, int level) {
  if (level >= kMaxNesting) {
    msgpack_pack_nil(pk);
    return;
  }
  luaL_checkstack(L, 4, "cmsgpack: table too deep");
  size_t n = 0;
  if (IsArray(L, idx, &n)) {
    msgpack_pack_array(pk, n);
    for (size_t i = 1; i <= n; ++i) {
      lua_rawgeti(L, idx, static_cast<int>(i));
      Encode(L, pk, lua_gettop(L), level + 1);
      lua_pop(L, 1);
    }
    return;
  }
  size_t pairs = 0;
  lua_pushnil(L);
  while (lua_next(L, idx)) {
    lua_pop(L, 1);
    ++pairs;
  }
  msgpack_pack_map(pk, pairs);
  lua_pushnil(L);
  while (lua_next(L, idx)) {
    const int top = lua_gettop(L);
    Encode(L, pk, top - 1, level + 1);
    Encode(L, pk, top, level + 1);
    lua_pop(L, 1);
  }
}

void Encode(lua_State* L, msgpack_packer* pk, int idx, int level) {
  switch (lua_type(L, idx)) {
    case LUA_TBOOLEAN:
      lua_toboolean(L, idx) ? msgpack_pack_true(pk) : msgpack_pack_false(pk);
      break;
    case LUA_TNUMBER: {
      const lua_Number n = lua_tonumber(L, idx);
      if (std::floor(n) == n && n >= -9223372036854775808.0 && n < 9223372036854775808.0) {
        msgpack_pack_int64(pk, static_cast<int64_t>(n));
      } else if (static_cast<lua_Number>(static_cast<float>(n)) == n) {
        msgpack_pack_float(pk, static_cast<float>(n));
      } else {
        msgpack_pack_double(pk, n);
      }
      break;
    }
    case LUA_TSTRING: {
      size_t len = 0;
      const char* s = lua_tolstring(L, idx, &len);
      msgpack_pack_str(pk, len);
      msgpack_pack_str_body(pk, s, len);
      break;
    }
    case LUA_TTABLE:
      EncodeTable(L, pk, idx, level);
      break;
    default:
      msgpack_pack_nil(pk);  // functions, userdata and the like have no encoding
      break;
  }
}

void Push(lua_State* L, const msgpack_object& o, int level) {
  luaL_checkstack(L, 3, "cmsgpack: data too deep");
  switch (o.type) {
    case MSGPACK_OBJECT_NIL: lua_pushnil(L); break;
    case MSGPACK_OBJECT_BOOLEAN: lua_pushboolean(L, o.via.boolean); break;
    case MSGPACK_OBJECT_POSITIVE_INTEGER: lua_pushnumber(L, static_cast<lua_Number>(o.via.u64)); break;
    case MSGPACK_OBJECT_NEGATIVE_INTEGER: lua_pushnumber(L, static_cast<lua_Number>(o.via.i64)); break;
    case MSGPACK_OBJECT_FLOAT32:
    case MSGPACK_OBJECT_FLOAT64: lua_pushnumber(L, o.via.f64); break;
    case MSGPACK_OBJECT_STR: lua_pushlstring(L, o.via.str.ptr, o.via.str.size); break;
    case MSGPACK_OBJECT_BIN: lua_pushlstring(L, o.via.bin.ptr, o.via.bin.size); break;
    case MSGPACK_OBJECT_EXT: lua_pushlstring(L, o.via.ext.ptr, o.via.ext.size); break;
    case MSGPACK_OBJECT_ARRAY: {
      if (level > 256) luaL_error(L, "cmsgpack: data nested too deeply");
      lua_createtable(L, static_cast<int>(o.via.array.size), 0);
      for (uint32_t i = 0; i < o.via.array.size; ++i) {
        Push(L, o.via.array.ptr[i], level + 1);
        lua_rawseti(L, -2, static_cast<int>(i + 1));
      }
      break;
    }
    case MSGPACK_OBJECT_MAP: {
      if (level > 256) luaL_error(L, "cmsgpack: data nested too deeply");
      lua_createtable(L, 0, static_cast<int>(o.via.map.size));
      for (uint32_t i = 0; i < o.via.map.size; ++i) {
        Push(L, o.via.map.ptr[i].key, level + 1);
        if (lua_isnil(L, -1)) {  // a nil key cannot be stored
          lua_pop(L, 1);
          continue;
        }
        Push(L, o.via.map.ptr[i].val, level + 1);
        lua_rawset(L, -3);
      }
      break;
    }
    default: lua_pushnil(L); break;
  }
}

int Pack(lua_State* L) {
  const int n = lua_gettop(L);
  if (n == 0) return luaL_argerror(L, 0, "MessagePack pack needs input.");
  msgpack_sbuffer buf;
  msgpack_sbuffer_init(&buf);
  msgpack_packer pk;
  msgpack_packer_init(&pk, &buf, &SbufferWrite);
  for (int i = 1; i <= n; ++i) Encode(L, &pk, i, 0);
  // Copy out before anything can raise, so the buffer is always freed.
  std::string out(buf.data ? buf.data : "", buf.size);
  msgpack_sbuffer_destroy(&buf);
  lua_pushlstring(L, out.data(), out.size());
  return 1;
}

enum class Scan { Ok, Missing, Bad };

uint64_t BigEndian(const uint8_t* p, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

// Walks one encoded value from `off` without allocating, checking that every
// length and element count it declares is there: msgpack-c reserves room for
// the declared counts before it reads them, so a 9-byte header could ask for
// gigabytes. After Ok, *end is the offset after the value.
Scan ScanValue(const char* data, size_t len, size_t off, size_t* end) {
  const auto* p = reinterpret_cast<const uint8_t*>(data);
  uint64_t items = 1;  // values still to read
  while (items > 0) {
    if (off >= len) return Scan::Missing;
    const uint8_t b = p[off++];
    --items;
    uint64_t skip = 0, add = 0;
    int len_bytes = 0, count_bytes = 0, count_factor = 1, extra = 0;
    if (b <= 0x7f || b >= 0xe0 || b == 0xc0 || b == 0xc2 || b == 0xc3) {
    } else if (b >= 0x80 && b <= 0x8f) {
      add = 2ull * (b & 0x0f);
    } else if (b >= 0x90 && b <= 0x9f) {
      add = b & 0x0f;
    } else if (b >= 0xa0 && b <= 0xbf) {
      skip = b & 0x1f;
    } else {
      switch (b) {
        case 0xc4: case 0xd9: len_bytes = 1; break;
        case 0xc5: case 0xda: len_bytes = 2; break;
        case 0xc6: case 0xdb: len_bytes = 4; break;
        case 0xc7: len_bytes = 1; extra = 1; break;
        case 0xc8: len_bytes = 2; extra = 1; break;
        case 0xc9: len_bytes = 4; extra = 1; break;
        case 0xca: case 0xce: case 0xd2: skip = 4; break;
        case 0xcb: case 0xcf: case 0xd3: skip = 8; break;
        case 0xcc: case 0xd0: skip = 1; break;
        case 0xcd: case 0xd1: skip = 2; break;
        case 0xd4: skip = 2; break;
        case 0xd5: skip = 3; break;
        case 0xd6: skip = 5; break;
        case 0xd7: skip = 9; break;
        case 0xd8: skip = 17; break;
        case 0xdc: count_bytes = 2; break;
        case 0xdd: count_bytes = 4; break;
        case 0xde: count_bytes = 2; count_factor = 2; break;
        case 0xdf: count_bytes = 4; count_factor = 2; break;
        default: return Scan::Bad;  // 0xc1 is never used
      }
    }
    const int header = len_bytes + count_bytes;
    if (len - off < static_cast<size_t>(header)) return Scan::Missing;
    if (len_bytes) skip = BigEndian(p + off, len_bytes) + static_cast<uint64_t>(extra);
    if (count_bytes) add = BigEndian(p + off, count_bytes) * static_cast<uint64_t>(count_factor);
    off += static_cast<size_t>(header);
    if (skip > len - off) return Scan::Missing;
    off += static_cast<size_t>(skip);
    items += add;
    if (items > len - off) return Scan::Missing;  // each value takes a byte at least
  }
  *end = off;
  return Scan::Ok;
}

// Decodes up to `limit` values (0: all) from `offset`; returns the count
// pushed, and the offset after them in *next (len at the end).
int Decode(lua_State* L, const char* s, size_t len, size_t offset, int limit, size_t* next) {
  // Push may raise a Lua error midway; the unwinding runs this destructor.
  struct Unpacked {
    msgpack_unpacked m;
    Unpacked() { msgpack_unpacked_init(&m); }
    ~Unpacked() { msgpack_unpacked_destroy(&m); }
  } unpacked;
  msgpack_unpacked& result = unpacked.m;
  int count = 0;
  size_t off = offset;
  std::string error;
  while (off < len && (limit == 0 || count < limit)) {
    size_t end = 0;
    const Scan scan = ScanValue(s, len, off, &end);
    if (scan != Scan::Ok) {
      error = scan == Scan::Missing ? "Missing bytes in input." : "Bad data format in input.";
      break;
    }
    const msgpack_unpack_return rc = msgpack_unpack_next(&result, s, end, &off);
    if (rc == MSGPACK_UNPACK_CONTINUE) {
      error = "Missing bytes in input.";
      break;
    }
    if (rc != MSGPACK_UNPACK_SUCCESS && rc != MSGPACK_UNPACK_EXTRA_BYTES) {
      error = "Bad data format in input.";
      break;
    }
    if (!lua_checkstack(L, 2)) {
      error = "too many values";
      break;
    }
    Push(L, result.data, 0);
    ++count;
  }
  if (!error.empty()) {
    lua_pushlstring(L, error.data(), error.size());
    lua_error(L);
  }
  *next = off;
  return count;
}

int Unpack(lua_State* L) {
  size_t len = 0;
  const char* s = luaL_checklstring(L, 1, &len);
  size_t next = 0;
  return Decode(L, s, len, 0, 0, &next);
}

int UnpackLimit(lua_State* L, int limit, int offset_arg) {
  size_t len = 0;
  const char* s = luaL_checklstring(L, 1, &len);
  const lua_Number offset = luaL_optnumber(L, offset_arg, 0);
  if (offset < 0 || offset > static_cast<lua_Number>(len)) return luaL_argerror(L, offset_arg, "offset out of range");
  lua_pushnil(L);  // the next offset goes here
  const int slot = lua_gettop(L);
  size_t next = 0;
  const int count = Decode(L, s, len, static_cast<size_t>(offset), limit, &next);
  lua_pushnumber(L, next >= len ? -1 : static_cast<lua_Number>(next));
  lua_replace(L, slot);
  return count + 1;
}

int UnpackOne(lua_State* L) { return UnpackLimit(L, 1, 2); }
int UnpackLimitFn(lua_State* L) {
  const int limit = static_cast<int>(luaL_checknumber(L, 2));
  return UnpackLimit(L, limit > 0 ? limit : 0, 3);
}

const luaL_Reg kFunctions[] = {{"pack", Pack},
                               {"unpack", Unpack},
                               {"unpack_one", UnpackOne},
                               {"unpack_limit", UnpackLimitFn},
                               {nullptr, nullptr}};

// The safe variant: the real function runs protected; an error gives nil, message.
int SafeCall(lua_State* L) {
  const int n = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  if (lua_pcall(L, n, LUA_MULTRET, 0) != 0) {
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
  }
  return lua_gettop(L);
}

void SetInfo(lua_State* L) {
  lua_pushliteral(L, "cmsgpack");
  lua_setfield(L, -2, "_NAME");
  lua_pushliteral(L, "lua-cmsgpack 0.4.0 (corvid, msgpack-c)");
  lua_setfield(L, -2, "_VERSION");
}

}  // namespace

extern "C" int luaopen_cmsgpack(lua_State* L) {
  lua_newtable(L);
  luaL_register(L, nullptr, kFunctions);
  SetInfo(L);
  lua_pushvalue(L, -1);
  lua_setglobal(L, "cmsgpack");
  return 1;
}

extern "C" int luaopen_cmsgpack_safe(lua_State* L) {
  lua_newtable(L);
  for (const luaL_Reg* r = kFunctions; r->name; ++r) {
    lua_pushcfunction(L, r->func);
    lua_pushcclosure(L, &SafeCall, 1);
    lua_setfield(L, -2, r->name);
  }
  SetInfo(L);
  return 1;
}
