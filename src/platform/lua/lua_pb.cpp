// pb: protocol buffers for scripts, on libprotobuf's descriptors and
// dynamic messages.
//   pb.load(fds) -> true, #fds | false, 0, message   (a serialized FileDescriptorSet, as protoc writes it)
//   pb.encode(type, table) -> bytes                    pb.decode(type, bytes) -> table
//   pb.clear()                                          forgets every loaded type
// Tables use field names; repeated fields are sequences, maps are tables,
// enumerations are written as names or numbers and read as names; 64-bit
// integers are numbers (numeric strings are accepted when writing); unknown
// keys are ignored; proto3 fields without presence decode to their zero value. A type that was not loaded, a value of the wrong kind or
// malformed bytes raise an error naming the type and the field.
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/descriptor_database.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/message.h>

#include <lua.hpp>

#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "platform/lua/lua_modules.h"

namespace {

namespace gp = google::protobuf;

// The loaded types of one Lua state.
struct PbTypes {
  // The source from which `db`, `pool` and `factory` are rebuilt, keyed by file name. The member
  // order matters, since destruction runs from last to first: the factory uses the pool's
  // descriptors, and the pool reads from the database.
  std::map<std::string, gp::FileDescriptorProto> files;
  std::unique_ptr<gp::SimpleDescriptorDatabase> db;
  std::unique_ptr<gp::DescriptorPool> pool;
  std::unique_ptr<gp::DynamicMessageFactory> factory;

  // Rebuilds the pool from `files`; false (with the first bad file) when one does not build.
  bool Rebuild(std::string* bad) {
    // Torn down by dependence: factory, pool, and only then the old database. Descriptors handed
    // out earlier are invalid from here on.
    factory.reset();
    pool.reset();
    db = std::make_unique<gp::SimpleDescriptorDatabase>();
    for (const auto& [name, file] : files) db->Add(file);
    pool = std::make_unique<gp::DescriptorPool>(db.get());
    factory = std::make_unique<gp::DynamicMessageFactory>(pool.get());
    // A pool over a database builds a file only when asked, so each one is looked up here to find
    // a bad file now. The lookup pulls in imports by itself, so a.proto may import b.proto
    // although the map lists a.proto first.
    for (const auto& [name, file] : files) {
      if (!pool->FindFileByName(name)) {
        *bad = name;
        return false;
      }
    }
    return true;
  }
};

// Only the address counts, as a unique registry key. Each Lua state has its own registry, so
// states share the key but not the types.
char g_key;

// Finalizer of the userdata that owns the PbTypes. Clearing the pointer lets a later call, made
// while the state closes, find null in Types() instead of freed memory.
int TypesGc(lua_State* L) {
  auto** p = static_cast<PbTypes**>(lua_touserdata(L, 1));
  delete *p;
  *p = nullptr;
  return 0;
}

// Gets this state's PbTypes, creating it on first use, and leaves the stack as it found it. The
// registry entry keeps the userdata alive, so the reference holds until the state closes.
PbTypes& Types(lua_State* L) {
  lua_pushlightuserdata(L, &g_key);
  lua_rawget(L, LUA_REGISTRYINDEX);
  auto** p = static_cast<PbTypes**>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  if (p && *p) return **p;
  p = static_cast<PbTypes**>(lua_newuserdata(L, sizeof(PbTypes*)));
  *p = new PbTypes();
  lua_newtable(L);
  lua_pushcfunction(L, &TypesGc);
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  lua_pushlightuserdata(L, &g_key);
  lua_insert(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
  return **p;
}

// Null when nothing was loaded yet or the name is unknown. A leading dot is dropped, so
// ".game.Item" finds "game.Item". The descriptor belongs to the current pool and must not be kept
// across a load or clear.
const gp::Descriptor* FindType(lua_State* L, const char* name) {
  PbTypes& t = Types(L);
  if (*name == '.') ++name;
  return t.pool ? t.pool->FindMessageTypeByName(name) : nullptr;
}

// ---- Lua table to message ----

struct Encoder {
  lua_State* L;
  // Text of the failure that stopped the encoding. The encoder's methods return false with this
  // set instead of raising, so that Encode can free the message before it raises.
  std::string error;

  bool Fail(const gp::FieldDescriptor* f, const char* expected, int idx) {
    error = "field '" + f->full_name() + "': " + expected + " expected, got " + luaL_typename(L, idx);
    return false;
  }

  bool Number(const gp::FieldDescriptor* f, int idx, double* out) {
    if (lua_type(L, idx) == LUA_TNUMBER || (lua_type(L, idx) == LUA_TSTRING && lua_isnumber(L, idx))) {
      *out = lua_tonumber(L, idx);
      return true;
    }
    return Fail(f, "number", idx);
  }

  // The range test is a negated "inside", so NaN, for which both comparisons are false, is refused
  // too. For int32, 2147483647 passes, while 2147483648 and 1.5 fail. The bounds also protect the
  // caller's cast, which C++ leaves undefined when out of range.
  bool Integer(const gp::FieldDescriptor* f, int idx, double lo, double hi, double* out) {
    if (!Number(f, idx, out)) return false;
    if (!(*out >= lo && *out <= hi) || std::floor(*out) != *out) {
      error = "field '" + f->full_name() + "': number has no integer representation in range";
      return false;
    }
    return true;
  }

  // Sets (or adds, for repeated fields) one value.
  bool Value(gp::Message* m, const gp::FieldDescriptor* f, int idx) {
    const gp::Reflection* r = m->GetReflection();
    const bool rep = f->is_repeated();
    double n = 0;
    switch (f->cpp_type()) {
      case gp::FieldDescriptor::CPPTYPE_INT32:
        if (!Integer(f, idx, -2147483648.0, 2147483647.0, &n)) return false;
        rep ? r->AddInt32(m, f, static_cast<int32_t>(n)) : r->SetInt32(m, f, static_cast<int32_t>(n));
        return true;
      case gp::FieldDescriptor::CPPTYPE_UINT32:
        if (!Integer(f, idx, 0, 4294967295.0, &n)) return false;
        rep ? r->AddUInt32(m, f, static_cast<uint32_t>(n)) : r->SetUInt32(m, f, static_cast<uint32_t>(n));
        return true;
      case gp::FieldDescriptor::CPPTYPE_INT64: {
        // A string can carry all 64 bits, which a number cannot: 9007199254740993 as a double
        // becomes 9007199254740992.
        int64_t v = 0;
        if (lua_type(L, idx) == LUA_TSTRING) {
          v = std::strtoll(lua_tostring(L, idx), nullptr, 10);
        } else {
          // The upper bound is 2^63 - 1024, the largest double below 2^63, because 2^63 itself
          // would not fit the cast. The unsigned case below uses 2^64 - 2048 for the same reason.
          if (!Integer(f, idx, -9223372036854775808.0, 9223372036854774784.0, &n)) return false;
          v = static_cast<int64_t>(n);
        }
        rep ? r->AddInt64(m, f, v) : r->SetInt64(m, f, v);
        return true;
      }
      case gp::FieldDescriptor::CPPTYPE_UINT64: {
        uint64_t v = 0;
        if (lua_type(L, idx) == LUA_TSTRING) {
          v = std::strtoull(lua_tostring(L, idx), nullptr, 10);
        } else {
          if (!Integer(f, idx, 0, 18446744073709549568.0, &n)) return false;
          v = static_cast<uint64_t>(n);
        }
        rep ? r->AddUInt64(m, f, v) : r->SetUInt64(m, f, v);
        return true;
      }
      case gp::FieldDescriptor::CPPTYPE_DOUBLE:
        if (!Number(f, idx, &n)) return false;
        rep ? r->AddDouble(m, f, n) : r->SetDouble(m, f, n);
        return true;
      case gp::FieldDescriptor::CPPTYPE_FLOAT:
        if (!Number(f, idx, &n)) return false;
        rep ? r->AddFloat(m, f, static_cast<float>(n)) : r->SetFloat(m, f, static_cast<float>(n));
        return true;
      case gp::FieldDescriptor::CPPTYPE_BOOL:
        if (lua_type(L, idx) != LUA_TBOOLEAN) return Fail(f, "boolean", idx);
        rep ? r->AddBool(m, f, lua_toboolean(L, idx)) : r->SetBool(m, f, lua_toboolean(L, idx));
        return true;
      case gp::FieldDescriptor::CPPTYPE_STRING: {
        if (lua_type(L, idx) != LUA_TSTRING && lua_type(L, idx) != LUA_TNUMBER) return Fail(f, "string", idx);
        size_t len = 0;
        // The explicit length keeps embedded zeros, which bytes fields may hold. A number is
        // turned into a string in its stack slot only; the table being read does not change.
        const char* s = lua_tolstring(L, idx, &len);
        rep ? r->AddString(m, f, std::string(s, len)) : r->SetString(m, f, std::string(s, len));
        return true;
      }
      case gp::FieldDescriptor::CPPTYPE_ENUM: {
        const gp::EnumValueDescriptor* ev = nullptr;
        if (lua_type(L, idx) == LUA_TSTRING) {
          ev = f->enum_type()->FindValueByName(lua_tostring(L, idx));
          if (!ev) {
            error = "field '" + f->full_name() + "': no value '" + lua_tostring(L, idx) + "' in enum " +
                    f->enum_type()->full_name();
            return false;
          }
          rep ? r->AddEnumValue(m, f, ev->number()) : r->SetEnumValue(m, f, ev->number());
          return true;
        }
        if (!Integer(f, idx, -2147483648.0, 2147483647.0, &n)) return false;
        rep ? r->AddEnumValue(m, f, static_cast<int>(n)) : r->SetEnumValue(m, f, static_cast<int>(n));
        return true;
      }
      case gp::FieldDescriptor::CPPTYPE_MESSAGE: {
        if (!lua_istable(L, idx)) return Fail(f, "table", idx);
        // The submessage is attached before it is filled, so a failure leaves the parent half
        // written; Encode then throws the whole message away.
        gp::Message* sub = rep ? r->AddMessage(m, f) : r->MutableMessage(m, f);
        return Table(sub, idx);
      }
    }
    return false;
  }

  // Reflection shows a map field as repeated entry messages, so each Lua pair appends one entry.
  // `idx` must be absolute, because the loop pushes onto the stack.
  bool Map(gp::Message* m, const gp::FieldDescriptor* f, int idx) {
    const gp::Descriptor* entry = f->message_type();
    const gp::FieldDescriptor* kf = entry->map_key();
    const gp::FieldDescriptor* vf = entry->map_value();
    lua_pushnil(L);
    while (lua_next(L, idx)) {
      gp::Message* e = m->GetReflection()->AddMessage(m, f);
      const int top = lua_gettop(L);
      lua_pushvalue(L, top - 1);  // a copy: converting the key itself would confuse lua_next
      const bool ok = Value(e, kf, top + 1) && Value(e, vf, top);
      // Drops the key copy and the value but leaves the original key, which lua_next needs; on
      // failure that key goes as well.
      lua_settop(L, top - 1);
      if (!ok) {
        lua_pop(L, 1);
        return false;
      }
    }
    return true;
  }

  bool Table(gp::Message* m, int idx) {
    if (idx < 0) idx = lua_gettop(L) + idx + 1;
    // Six slots cover one level: a field's key and value, plus a map's key, value and key copy,
    // make five. The height limit also bounds the recursion when a table contains itself. Singular
    // submessages add two slots a level, so starting from encode's two arguments it stops 200
    // levels down, at height 402.
    if (!lua_checkstack(L, 6) || lua_gettop(L) > 400) {
      error = "message nested too deeply";
      return false;
    }
    const gp::Descriptor* d = m->GetDescriptor();
    lua_pushnil(L);
    while (lua_next(L, idx)) {
      const int top = lua_gettop(L);
      // Tested before lua_tostring, which would turn a number key into a string in place and
      // confuse lua_next. Such keys name no field, so they are skipped.
      if (lua_type(L, top - 1) != LUA_TSTRING) {
        lua_pop(L, 1);
        continue;
      }
      const gp::FieldDescriptor* f = d->FindFieldByName(lua_tostring(L, top - 1));
      bool ok = true;
      // Maps come first, because a map field also answers true to is_repeated().
      if (f && f->is_map()) {
        ok = lua_istable(L, top) ? Map(m, f, top) : Fail(f, "table", top);
      } else if (f && f->is_repeated()) {
        if (!lua_istable(L, top)) {
          ok = Fail(f, "table", top);
        } else {
          // The sequence runs to Lua's length; a nil inside it reaches Value and fails as a wrong
          // type.
          const int n = static_cast<int>(lua_objlen(L, top));
          for (int i = 1; ok && i <= n; ++i) {
            lua_rawgeti(L, top, i);
            ok = Value(m, f, lua_gettop(L));
            lua_pop(L, 1);
          }
        }
      } else if (f) {
        ok = Value(m, f, top);
      }
      lua_settop(L, top - 1);
      if (!ok) {
        lua_pop(L, 1);
        return false;
      }
    }
    return true;
  }
};

// ---- message to Lua table ----

void PushValue(lua_State* L, const gp::Message& m, const gp::FieldDescriptor* f, int i);

// Leaves one new table on the stack, filled in two passes: the fields that ListFields reports as
// present, then those left at zero. It and PushValue call each other for nested messages, and each
// level reserves its own stack slots.
void PushMessage(lua_State* L, const gp::Message& m) {
  luaL_checkstack(L, 6, "pb: message nested too deeply");
  const gp::Reflection* r = m.GetReflection();
  std::vector<const gp::FieldDescriptor*> fields;
  r->ListFields(m, &fields);
  lua_createtable(L, 0, static_cast<int>(fields.size()));
  for (const gp::FieldDescriptor* f : fields) {
    if (f->is_map()) {
      lua_newtable(L);
      const int n = r->FieldSize(m, f);
      for (int i = 0; i < n; ++i) {
        const gp::Message& e = r->GetRepeatedMessage(m, f, i);
        // An entry's key and value are singular fields, hence the index -1.
        PushValue(L, e, e.GetDescriptor()->map_key(), -1);
        PushValue(L, e, e.GetDescriptor()->map_value(), -1);
        lua_rawset(L, -3);
      }
    } else if (f->is_repeated()) {
      const int n = r->FieldSize(m, f);
      lua_createtable(L, n, 0);
      for (int i = 0; i < n; ++i) {
        PushValue(L, m, f, i);
        lua_rawseti(L, -2, i + 1);
      }
    } else {
      PushValue(L, m, f, -1);
    }
    lua_setfield(L, -2, f->name().c_str());
  }
  // proto3 leaves zero values off the wire: such fields read as their zero
  // value (as the protocol-buffer module scripts know decodes proto3), not as
  // nil. Fields with presence (proto2, optional, oneof, messages) and repeated
  // fields stay absent.
  const gp::Descriptor* d = m.GetDescriptor();
  for (int i = 0; i < d->field_count(); ++i) {
    const gp::FieldDescriptor* f = d->field(i);
    // The repeated test must come first, since HasField accepts only singular fields. Fields it
    // reports were already written by the loop above.
    if (f->is_repeated() || f->has_presence() || r->HasField(m, f)) continue;
    PushValue(L, m, f, -1);
    lua_setfield(L, -2, f->name().c_str());
  }
}

// `i` is the index in a repeated field, or -1.
void PushValue(lua_State* L, const gp::Message& m, const gp::FieldDescriptor* f, int i) {
  const gp::Reflection* r = m.GetReflection();
  const bool rep = i >= 0;
  switch (f->cpp_type()) {
    case gp::FieldDescriptor::CPPTYPE_INT32:
      lua_pushnumber(L, rep ? r->GetRepeatedInt32(m, f, i) : r->GetInt32(m, f));
      break;
    case gp::FieldDescriptor::CPPTYPE_UINT32:
      lua_pushnumber(L, rep ? r->GetRepeatedUInt32(m, f, i) : r->GetUInt32(m, f));
      break;
    case gp::FieldDescriptor::CPPTYPE_INT64:
      // Beyond 2^53 the value is rounded to a double, so neighbouring large ids can read as the
      // same number.
      lua_pushnumber(L, static_cast<lua_Number>(rep ? r->GetRepeatedInt64(m, f, i) : r->GetInt64(m, f)));
      break;
    case gp::FieldDescriptor::CPPTYPE_UINT64:
      lua_pushnumber(L, static_cast<lua_Number>(rep ? r->GetRepeatedUInt64(m, f, i) : r->GetUInt64(m, f)));
      break;
    case gp::FieldDescriptor::CPPTYPE_DOUBLE:
      lua_pushnumber(L, rep ? r->GetRepeatedDouble(m, f, i) : r->GetDouble(m, f));
      break;
    case gp::FieldDescriptor::CPPTYPE_FLOAT:
      lua_pushnumber(L, rep ? r->GetRepeatedFloat(m, f, i) : r->GetFloat(m, f));
      break;
    case gp::FieldDescriptor::CPPTYPE_BOOL:
      lua_pushboolean(L, rep ? r->GetRepeatedBool(m, f, i) : r->GetBool(m, f));
      break;
    case gp::FieldDescriptor::CPPTYPE_STRING: {
      // Reflection may place the text in `scratch` when it has no string to refer to, so it must
      // live until lua_pushlstring has copied the bytes.
      std::string scratch;
      const std::string& s = rep ? r->GetRepeatedStringReference(m, f, i, &scratch) : r->GetStringReference(m, f, &scratch);
      lua_pushlstring(L, s.data(), s.size());
      break;
    }
    case gp::FieldDescriptor::CPPTYPE_ENUM: {
      const int v = rep ? r->GetRepeatedEnumValue(m, f, i) : r->GetEnumValue(m, f);
      const gp::EnumValueDescriptor* ev = f->enum_type()->FindValueByNumber(v);
      if (ev) {
        lua_pushstring(L, ev->name().c_str());
      } else {
        lua_pushnumber(L, v);  // a value this side does not know keeps its number
      }
      break;
    }
    case gp::FieldDescriptor::CPPTYPE_MESSAGE:
      PushMessage(L, rep ? r->GetRepeatedMessage(m, f, i) : r->GetMessage(m, f));
      break;
  }
}

// ---- the module ----

int Load(lua_State* L) {
  size_t len = 0;
  const char* data = luaL_checklstring(L, 1, &len);
  PbTypes& t = Types(L);
  gp::FileDescriptorSet set;
  std::string error;
  if (!set.ParseFromArray(data, static_cast<int>(len))) {
    error = "not a serialized FileDescriptorSet";
  } else {
    // Kept for rolling back: if the new set does not build, the old files return and the pool is
    // rebuilt from them. Files add up over calls and each load rebuilds the whole pool, so one
    // large set costs less than many small ones.
    auto before = t.files;
    for (const gp::FileDescriptorProto& f : set.file()) t.files[f.name()] = f;  // a file loaded again replaces itself
    std::string bad;
    if (!t.Rebuild(&bad)) {
      error = "file '" + bad + "' does not build (missing dependency or conflicting names)";
      t.files = std::move(before);
      t.Rebuild(&bad);
    }
  }
  if (!error.empty()) {
    lua_pushboolean(L, 0);
    lua_pushnumber(L, 0);
    lua_pushlstring(L, error.data(), error.size());
    return 3;
  }
  lua_pushboolean(L, 1);
  lua_pushnumber(L, static_cast<lua_Number>(len));
  return 2;
}

int Encode(lua_State* L) {
  const char* type = luaL_checkstring(L, 1);
  luaL_checktype(L, 2, LUA_TTABLE);
  const gp::Descriptor* d = FindType(L, type);
  if (!d) return luaL_error(L, "pb.encode: type '%s' does not exist", type);
  std::string out, error;
  {
    // Rebuild makes pool and factory together, so a type that was found implies a factory. The
    // factory keeps the prototype; New() gives a message owned here. The block frees it before the
    // error is raised, since lua_error does not return and may skip destructors.
    std::unique_ptr<gp::Message> m(Types(L).factory->GetPrototype(d)->New());
    Encoder enc{L, {}};
    if (enc.Table(m.get(), 2)) {
      m->SerializeToString(&out);
    } else {
      error = "pb.encode '" + d->full_name() + "': " + enc.error;
    }
  }
  if (!error.empty()) {
    lua_pushlstring(L, error.data(), error.size());
    return lua_error(L);
  }
  lua_pushlstring(L, out.data(), out.size());
  return 1;
}

int Decode(lua_State* L) {
  const char* type = luaL_checkstring(L, 1);
  size_t len = 0;
  const char* data = luaL_optlstring(L, 2, "", &len);
  const gp::Descriptor* d = FindType(L, type);
  if (!d) return luaL_error(L, "pb.decode: type '%s' does not exist", type);
  std::unique_ptr<gp::Message> m(Types(L).factory->GetPrototype(d)->New());
  if (!m->ParseFromArray(data, static_cast<int>(len))) {
    const std::string error = "pb.decode '" + d->full_name() + "': malformed data";
    // Freed by hand, for the same reason as the block in Encode.
    m.reset();
    lua_pushlstring(L, error.data(), error.size());
    return lua_error(L);
  }
  PushMessage(L, *m);
  return 1;
}

// Rebuilding from no files leaves an empty pool, not a null one; FindType copes with both.
int Clear(lua_State* L) {
  PbTypes& t = Types(L);
  t.files.clear();
  std::string bad;
  t.Rebuild(&bad);
  return 0;
}

// pb.type(name) -> full name, short name, "message" | nil
int Type(lua_State* L) {
  const gp::Descriptor* d = FindType(L, luaL_checkstring(L, 1));
  if (!d) return 0;
  // FindType accepts the leading dot, so this result can be passed back as a type name.
  lua_pushstring(L, ("." + d->full_name()).c_str());
  lua_pushstring(L, d->name().c_str());
  lua_pushliteral(L, "message");
  return 3;
}

const luaL_Reg kPb[] = {{"load", Load}, {"encode", Encode}, {"decode", Decode},
                        {"clear", Clear}, {"type", Type},     {nullptr, nullptr}};

}  // namespace

extern "C" int luaopen_pb(lua_State* L) {
  // Also stores the table in package.loaded, so `require "pb"` finds it without a search.
  luaL_register(L, "pb", kPb);
  return 1;
}
