// The binding runtime behind lua_box.h, lua_class.h and lua_call.h: boxes and
// their metatables, the per-state class tables, errors, and calls into Lua.
#include "platform/lua/lua_box.h"
#include "platform/lua/lua_call.h"
#include "platform/lua/lua_class.h"
#include "platform/lua/lua_state.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/core/log.h"

namespace corvid::lua_detail {

// A class's instance members in one state, keyed by the address of the
// interned name string: __index finds a field with one pointer hash and no
// table access. Names stay alive as keys of the class's member table.
struct MemberIndex {
  // A null key marks a free slot. An entry describes either a field, through `get` and `set`, or a
  // method, through `method_ref`.
  struct Entry {
    const char* key = nullptr;
    Getter get = nullptr;
    Setter set = nullptr;
    int method_ref = LUA_NOREF;  // a method: its function in the registry
  };
  // The size must stay a power of two, because probing masks the hash with size - 1. It starts at
  // 8 and only doubles.
  std::vector<Entry> slots = std::vector<Entry>(8);
  size_t count = 0;
  // Points into the base class's own index, so members added to the base later are found as well.
  const MemberIndex* base = nullptr;

  // Pointers work as keys because Lua 5.1 interns strings: equal names share one address within a
  // state.
  static size_t Hash(const char* k) { return reinterpret_cast<uintptr_t>(k) >> 4; }
  // Linear probing ends at the first free slot. Slot keeps at least half the table free, so the
  // loop always meets one.
  const Entry* FindOwn(const char* k) const {
    const size_t mask = slots.size() - 1;
    for (size_t i = Hash(k) & mask;; i = (i + 1) & mask) {
      if (slots[i].key == k) return &slots[i];
      if (!slots[i].key) return nullptr;
    }
  }
  // The class's own entries come first, so a derived member hides a base member of the same name.
  const Entry* Find(const char* k) const {
    for (const MemberIndex* m = this; m; m = m->base)
      if (const Entry* e = m->FindOwn(k)) return e;
    return nullptr;
  }
  // Finds or creates the entry for `k`. The reference is good only until the next call, which may
  // move the slots.
  Entry& Slot(const char* k) {
    // Grows before the table would be more than half full: with 8 slots and 4 entries, 5 * 2
    // exceeds 8 and the size becomes 16. The recursive calls never grow again, since the old
    // entries fill at most a quarter of the new table.
    if ((count + 1) * 2 > slots.size()) {
      std::vector<Entry> old = std::move(slots);
      slots.assign(old.size() * 2, Entry{});
      count = 0;
      for (const Entry& e : old)
        if (e.key) Slot(e.key) = e;
    }
    const size_t mask = slots.size() - 1;
    for (size_t i = Hash(k) & mask;; i = (i + 1) & mask) {
      if (slots[i].key == k) return slots[i];
      if (!slots[i].key) {
        slots[i].key = k;
        ++count;
        return slots[i];
      }
    }
  }
};

namespace {

// Guards the class map, which is shared by the whole process, whereas metatables and member tables
// exist once per Lua state.
std::mutex g_classes_mutex;
// A function-local static is built on first use, so registration during static initialisation
// works in whatever order files are initialised.
std::unordered_map<const std::type_info*, ClassInfo*>& Classes() {
  static std::unordered_map<const std::type_info*, ClassInfo*> classes;
  return classes;
}

// Falls back to the raw name when demangling fails. The demangler allocates its result with
// malloc, hence the free, which accepts null too.
std::string Demangle(const char* name) {
  int status = 0;
  char* out = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  std::string s = (status == 0 && out) ? out : name;
  std::free(out);
  return s;
}

// Uses the C++ type name until BeginClass has given the class its script name.
std::string ClassName(const ClassInfo* cls) {
  if (!cls) return "object";
  return cls->name.empty() ? Demangle(cls->cpp_name) : cls->name;
}

// The running function's "<qualified name>\0<argument names>" upvalue, if any.
bool RunningFunction(lua_State* L, std::string* name, std::string* args) {
  // AddFunction and SetCallable put a string in upvalue 1. The instance and static index handlers
  // have a table there, which is how callers tell an accessor from a function.
  if (lua_type(L, lua_upvalueindex(1)) != LUA_TSTRING) return false;
  size_t n = 0;
  const char* s = lua_tolstring(L, lua_upvalueindex(1), &n);
  // strlen stops at the embedded NUL, which splits the name from the arguments; without one,
  // `args` becomes empty.
  const size_t cut = std::strlen(s);
  *name = std::string(s, cut);
  *args = cut < n ? std::string(s + cut + 1, n - cut - 1) : std::string();
  return true;
}

// Arguments count from 1 and blanks around a name are trimmed: "x, y" with number 2 gives "y". A
// number out of range gives an empty string.
std::string ArgName(const std::string& args, int number) {
  int i = 1;
  size_t start = 0;
  while (start <= args.size()) {
    size_t end = args.find(',', start);
    if (end == std::string::npos) end = args.size();
    if (i == number) {
      std::string a = args.substr(start, end - start);
      const size_t b = a.find_first_not_of(' ');
      const size_t e = a.find_last_not_of(' ');
      return b == std::string::npos ? std::string() : a.substr(b, e - b + 1);
    }
    ++i;
    start = end + 1;
  }
  return {};
}

// Adds no script position to the message, unlike luaL_error. The string is copied into Lua before
// the jump.
[[noreturn]] void Raise(lua_State* L, const std::string& message) {
  lua_pushlstring(L, message.data(), message.size());
  lua_error(L);
  std::abort();  // lua_error does not return
}

std::string ArgumentError(lua_State* L, int idx, const std::string& problem) {
  std::string name, args;
  if (!RunningFunction(L, &name, &args)) {
    // Accessors run inside __index / __newindex: (object, key, value).
    const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : "?";
    std::string owner;
    if (Box* b = ToBox(L, 1)) owner = " of " + ClassName(b->cls);
    return "bad value for field '" + std::string(key) + "'" + owner + " (" + problem + ")";
  }
  // A negative index refers to a value read from inside an argument, so no argument number can be
  // given.
  if (idx < 0) return "bad value in an argument to '" + name + "' (" + problem + ")";
  const bool method = name.find(':') != std::string::npos;
  // A colon in the name marks a method, whose stack index 1 is self: index 3 is reported as
  // argument #2, index 1 as a bad self.
  const int number = method ? idx - 1 : idx;
  if (method && number == 0) return "bad self to '" + name + "' (" + problem + ")";
  std::string an = ArgName(args, number);
  return "bad argument #" + std::to_string(number) + (an.empty() ? "" : " '" + an + "'") + " to '" + name +
         "' (" + problem + ")";
}

// The hot path of every field read and method lookup: the same API calls as
// a hand-written __index (the key, the object, the value).
int InstanceIndex(lua_State* L) {
  Box* b = static_cast<Box*>(lua_touserdata(L, 1));
  // Only true strings are looked up. lua_tostring would turn a number key into a string in place,
  // and its address would match no entry anyway unless a member had that name.
  const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : nullptr;
  if (b && key) {
    if (const MemberIndex::Entry* e = b->members->Find(key)) {
      // The getter pushes its own results and returns how many there are.
      if (e->get) return e->get(L, b);
      if (e->method_ref != LUA_NOREF) {
        // Methods are fetched by integer reference, which avoids a string lookup in the member
        // table.
        lua_rawgeti(L, LUA_REGISTRYINDEX, e->method_ref);
        return 1;
      }
      Raise(L, "field '" + std::string(key) + "' is write-only");
    }
  }
  const char* name = key ? key : luaL_typename(L, 2);
  Raise(L, "'" + std::string(name) + "' is not a member of " + ClassName(b ? b->cls : nullptr));
}

// Called with object, key and value at 1, 2 and 3; the setter gets index 3 for the value. When
// there is none, the entry tells whether the field is read-only, is a method or does not exist.
int InstanceNewIndex(lua_State* L) {
  Box* b = static_cast<Box*>(lua_touserdata(L, 1));
  const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : luaL_typename(L, 2);
  const MemberIndex::Entry* e = b && lua_type(L, 2) == LUA_TSTRING ? b->members->Find(key) : nullptr;
  if (e && e->set) {
    e->set(L, b, 3);
    return 0;
  }
  if (e && e->get) Raise(L, "field '" + std::string(key) + "' of " + ClassName(b->cls) + " is read-only");
  if (e) Raise(L, "cannot assign to method '" + std::string(key) + "' of " + ClassName(b->cls));
  Raise(L, ClassName(b ? b->cls : nullptr) + " has no field '" + key + "'");
}

// Upvalue 1 is the statics table. lua_gettable follows its metatable, so statics of base classes
// are found through the link SetBase makes.
int StaticIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  lua_gettable(L, lua_upvalueindex(1));
  // A userdata in the statics table is an accessor pair from AddAccessor, with the getter at 0 and
  // the setter at 1. Anything else, such as a function, is returned as it is.
  if (lua_type(L, -1) == LUA_TUSERDATA) {
    const auto* acc = static_cast<const Getter*>(lua_touserdata(L, -1));
    if (!acc[0]) Raise(L, "field '" + std::string(lua_tostring(L, 2)) + "' is write-only");
    return acc[0](L, nullptr);
  }
  return 1;  // nil: an unknown static reads as nil
}

// Looks up the accessor the way StaticIndex does, so assigning to an inherited static field runs
// the base's setter.
int StaticNewIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  lua_gettable(L, lua_upvalueindex(1));
  if (lua_type(L, -1) == LUA_TUSERDATA) {
    const auto* acc = static_cast<const Getter*>(lua_touserdata(L, -1));
    Setter set = reinterpret_cast<const Setter*>(acc)[1];
    if (!set) Raise(L, "static field '" + std::string(lua_tostring(L, 2)) + "' is read-only");
    // Leaves the stack as table, key and value, the layout the setter expects.
    lua_pop(L, 1);
    set(L, nullptr, 3);
    return 0;
  }
  lua_pop(L, 1);
  // The raw write avoids running this handler again. Once the field is on the class table itself,
  // reads of it no longer reach StaticIndex.
  lua_rawset(L, 1);  // scripts may add their own fields to class tables
  return 0;
}

// Lua frees the userdata's memory but not what the vector inside it allocated, so the destructor
// must run here.
int IndexGc(lua_State* L) {
  static_cast<MemberIndex*>(lua_touserdata(L, 1))->~MemberIndex();
  return 0;
}

// The pointer remains usable after the pop because the metatable keeps the userdata alive.
MemberIndex* IndexOf(lua_State* L, int mt) {
  lua_getfield(L, mt, ".index");
  auto* index = static_cast<MemberIndex*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return index;
}

int BoxGc(lua_State* L) {
  Box* b = static_cast<Box*>(lua_touserdata(L, 1));
  // Clearing `destroy` first makes a second run harmless. `members` must not be used here: when
  // the state closes, the index may already have been finalised.
  if (b && b->destroy) {
    auto destroy = b->destroy;
    b->destroy = nullptr;
    destroy(b);
  }
  return 0;
}

int BoxToString(lua_State* L) {
  Box* b = static_cast<Box*>(lua_touserdata(L, 1));
  void* p = b ? BoxObject(b) : nullptr;
  if (!p) {
    lua_pushstring(L, "null");
    return 1;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, ": %p", p);
  const std::string s = ClassName(b->cls) + buf;
  lua_pushlstring(L, s.data(), s.size());
  return 1;
}

// Compares the objects' addresses, so two boxes around one object are equal.
int BoxEq(lua_State* L) {
  Box* a = ToBox(L, 1);
  Box* b = ToBox(L, 2);
  lua_pushboolean(L, a && b && BoxObject(a) == BoxObject(b));
  return 1;
}

// Pushes the metatable of `cls` in this state, creating it (with an empty
// member table) on first use, so that bases and pushes may come before the
// class's own registration.
void PushMetatable(lua_State* L, const ClassInfo* cls) {
  // The address of the ClassInfo is the registry key, so no name is needed yet.
  lua_pushlightuserdata(L, const_cast<ClassInfo*>(cls));
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (!lua_isnil(L, -1)) return;
  lua_pop(L, 1);
  lua_createtable(L, 0, 10);
  const int mt = lua_gettop(L);
  lua_newtable(L);  // members
  lua_pushvalue(L, -1);
  lua_setfield(L, mt, ".members");
  lua_pushvalue(L, -1);
  lua_pushcclosure(L, &InstanceIndex, 1);
  lua_setfield(L, mt, "__index");
  // The member table serves as upvalue 1 of both handlers, and this call consumes the last copy of
  // it on the stack.
  lua_pushcclosure(L, &InstanceNewIndex, 1);
  lua_setfield(L, mt, "__newindex");
  lua_newtable(L);  // statics
  lua_setfield(L, mt, ".statics");
  // The object is constructed before its __gc is attached, so the finaliser never sees raw memory.
  new (lua_newuserdata(L, sizeof(MemberIndex))) MemberIndex();
  lua_newtable(L);
  lua_pushcfunction(L, &IndexGc);
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  lua_setfield(L, mt, ".index");
  lua_pushcfunction(L, &BoxGc);
  lua_setfield(L, mt, "__gc");
  lua_pushcfunction(L, &BoxToString);
  lua_setfield(L, mt, "__tostring");
  lua_pushcfunction(L, &BoxEq);
  lua_setfield(L, mt, "__eq");
  // With this field set, getmetatable returns "locked" to scripts and setmetatable raises an
  // error.
  lua_pushliteral(L, "locked");
  lua_setfield(L, mt, "__metatable");
  lua_pushlightuserdata(L, const_cast<ClassInfo*>(cls));
  lua_pushvalue(L, mt);
  lua_rawset(L, LUA_REGISTRYINDEX);
  // The second entry, from metatable to true, lets a metatable be recognised as one of these by a
  // raw registry lookup.
  lua_pushvalue(L, mt);
  lua_pushboolean(L, 1);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

}  // namespace

// Registering the same type again replaces the earlier entry.
void RememberClass(const std::type_info& type, ClassInfo* info) {
  std::lock_guard<std::mutex> lock(g_classes_mutex);
  Classes()[&type] = info;
}

const ClassInfo* FindClass(const std::type_info& type) {
  std::lock_guard<std::mutex> lock(g_classes_mutex);
  auto& classes = Classes();
  auto it = classes.find(&type);
  if (it != classes.end()) return it->second;
  // type_info objects of one type may differ across shared objects; names do not.
  for (const auto& [t, info] : classes)
    if (*t == type) return info;
  return nullptr;
}

// Climbs from `have` to `want`, converting the pointer at each step because a base may sit at
// another address than the derived object. Returns null when `want` is not an ancestor.
void* Upcast(const ClassInfo* have, void* p, const ClassInfo* want) {
  while (have && have != want) {
    if (!have->to_base) return nullptr;
    p = have->to_base(p);
    have = have->base;
  }
  return have ? p : nullptr;
}

// For a box, the text lives in a thread-local string and is valid only until the next call on the
// same thread; the error functions below copy it at once.
const char* TypeNameAt(lua_State* L, int idx) {
  if (Box* b = ToBox(L, idx)) {
    static thread_local std::string name;
    name = (BoxObject(b) ? "" : "destroyed ") + ClassName(b->cls);
    return name.c_str();
  }
  return luaL_typename(L, idx);
}

void TypeError(lua_State* L, int idx, const char* expected) {
  Raise(L, ArgumentError(L, idx, std::string(expected) + " expected, got " + TypeNameAt(L, idx)));
}

void ClassError(lua_State* L, int idx, const ClassInfo* want) {
  Raise(L, ArgumentError(L, idx, ClassName(want) + " expected, got " + TypeNameAt(L, idx)));
}

void RaiseError(lua_State* L, const char* message) { Raise(L, message); }

// Prefixes the text with the running function's name, or with the field's name when an accessor
// was running.
void NativeError(lua_State* L, const char* what) {
  std::string name, args;
  if (RunningFunction(L, &name, &args)) Raise(L, name + ": " + what);
  const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : "?";
  Raise(L, "field '" + std::string(key) + "': " + what);
}

void NoOverload(lua_State* L, int given) {
  std::string name, args;
  RunningFunction(L, &name, &args);
  Raise(L, "no overload of '" + name + "' takes " + std::to_string(given) + " argument" +
               (given == 1 ? "" : "s"));
}

// Tells two failures apart: a box whose object is gone, and a value that is not a box of the right
// class.
void DeadObjectError(lua_State* L, Box* b) {
  const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : "?";
  if (b && !BoxObject(b)) Raise(L, "attempt to use field '" + std::string(key) + "' of a destroyed " + ClassName(b->cls));
  Raise(L, "field '" + std::string(key) + "' used on an object of another class");
}

// Leaves the new box on the stack. Callers fill in `ptr`, and handles also construct their storage
// and set `destroy`.
Box* NewBox(lua_State* L, const ClassInfo* cls, size_t storage, BoxKind kind) {
  Box* b = static_cast<Box*>(lua_newuserdata(L, kBoxHeader + storage));
  // Lua hands out uninitialised memory, so each field is set before the metatable is attached;
  // from then on the collector may call BoxGc, which reads `destroy`.
  b->cls = cls;
  b->ptr = nullptr;
  b->resolve = nullptr;
  b->destroy = nullptr;
  b->kind = kind;
  PushMetatable(L, cls);
  b->members = IndexOf(L, lua_gettop(L));
  lua_setmetatable(L, -2);
  return b;
}

// The box does not own `p`: without `destroy`, collecting it leaves the object alone, and nothing
// here notices when the object dies.
void PushPointer(lua_State* L, const ClassInfo* cls, void* p) {
  Box* b = NewBox(L, cls, 0, BoxKind::Pointer);
  b->ptr = p;
}

// The life record outlives the object and its `object` field turns null, so a handle to a
// destroyed object yields null instead of a stale address.
void* ResolveHandle(Box* b) {
  auto* life = static_cast<std::shared_ptr<corvid::detail::ObjectLife>*>(BoxStorage(b));
  return (*life)->object ? b->ptr : nullptr;
}

void DestroyHandle(Box* b) {
  static_cast<std::shared_ptr<corvid::detail::ObjectLife>*>(BoxStorage(b))->~shared_ptr();
}

namespace {
// Only its address matters, as a registry key that nothing else can share.
char g_handle_cache_key;

// The registry's table from an object's life record to its userdata, with
// weak values: a box lives only as long as scripts hold it.
void PushHandleCache(lua_State* L) {
  lua_pushlightuserdata(L, &g_handle_cache_key);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_istable(L, -1)) return;
  lua_pop(L, 1);
  lua_createtable(L, 0, 64);
  lua_createtable(L, 0, 1);
  lua_pushliteral(L, "v");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  lua_pushlightuserdata(L, &g_handle_cache_key);
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}
}  // namespace

// One userdata per engine object, as long as scripts hold it: scripts key
// tables by objects and compare them with rawequal. The key is the object's
// life record, which the box keeps alive, so a new object at a reused address
// never finds the box of a destroyed one.
void PushHandle(lua_State* L, const ClassInfo* cls, void* p, const Object* object) {
  // `object` must not be null, as it is dereferenced at once.
  const std::shared_ptr<corvid::detail::ObjectLife>& life = object->Life();
  PushHandleCache(L);
  lua_pushlightuserdata(L, life.get());
  lua_rawget(L, -2);
  // The cached box is reused only if class and pointer both match; otherwise a new box is made and
  // takes over the cache entry.
  if (auto* cached = static_cast<Box*>(lua_touserdata(L, -1)); cached && cached->cls == cls && cached->ptr == p) {
    lua_remove(L, -2);
    return;
  }
  lua_pop(L, 1);
  Box* b = NewBox(L, cls, sizeof(std::shared_ptr<corvid::detail::ObjectLife>), BoxKind::Handle);
  b->ptr = p;
  new (BoxStorage(b)) std::shared_ptr<corvid::detail::ObjectLife>(life);
  b->resolve = &ResolveHandle;
  // Set only after the shared_ptr has been constructed, so a collection or error before this point
  // never destroys raw storage.
  b->destroy = &DestroyHandle;
  lua_pushlightuserdata(L, life.get());
  lua_pushvalue(L, -2);
  lua_rawset(L, -4);
  lua_remove(L, -2);
}

// Works for an object of whatever type, because shared_ptr<void> remembers the deleter it was
// created with.
void DestroyShared(Box* b) { static_cast<std::shared_ptr<void>*>(BoxStorage(b))->~shared_ptr(); }

// Leaves metatable, members, statics and class table on the stack. The returned indices are
// absolute and hold only while those values stay there.
ClassTables BeginClass(lua_State* L, ClassInfo* cls, std::string_view name) {
  // The first registration decides the name, also for other states, as ClassInfo is shared between
  // them.
  if (cls->name.empty()) cls->name = std::string(name);
  PushMetatable(L, cls);
  const int mt = lua_gettop(L);
  lua_getfield(L, mt, ".members");
  const int members = lua_gettop(L);
  lua_getfield(L, mt, ".statics");
  const int statics = lua_gettop(L);
  lua_getfield(L, mt, ".class");
  // A repeated call in the same state finds ".class" and reuses the table.
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    PushPath(L, name);
    // The table at that path may already exist with a metatable, which is then extended rather
    // than replaced.
    if (!lua_getmetatable(L, -1)) lua_newtable(L);
    lua_pushvalue(L, statics);
    lua_pushcclosure(L, &StaticIndex, 1);
    lua_setfield(L, -2, "__index");
    lua_pushvalue(L, statics);
    lua_pushcclosure(L, &StaticNewIndex, 1);
    lua_setfield(L, -2, "__newindex");
    lua_setmetatable(L, -2);
    lua_pushvalue(L, -1);
    lua_setfield(L, mt, ".class");
  }
  return ClassTables{lua_gettop(L), members, statics, IndexOf(L, mt)};
}

// Inheritance is linked three times: in the pointer index used by InstanceIndex, and through
// __index on the member and statics tables. The base need not be registered yet, since
// PushMetatable creates its empty tables.
void SetBase(lua_State* L, const ClassTables& t, ClassInfo* base) {
  PushMetatable(L, base);
  t.index->base = IndexOf(L, lua_gettop(L));
  lua_newtable(L);
  lua_getfield(L, -2, ".members");
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, t.members);
  lua_newtable(L);
  lua_getfield(L, -2, ".statics");
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, t.statics);
  lua_pop(L, 1);
}

void AddAccessor(lua_State* L, int table, const char* name, Getter get, Setter set, MemberIndex* index) {
  auto* acc = static_cast<void**>(lua_newuserdata(L, 2 * sizeof(void*)));
  // StaticIndex and StaticNewIndex read the two function pointers back in this order. Either may
  // be null, which makes the field write-only or read-only.
  std::memcpy(&acc[0], &get, sizeof get);
  std::memcpy(&acc[1], &set, sizeof set);
  lua_setfield(L, table, name);
  if (index) {
    // The field is stored in the table first: its key keeps the string alive, and a collected name
    // would leave the index with a dangling address.
    lua_pushstring(L, name);  // the interned name, alive as the table's key
    MemberIndex::Entry& e = index->Slot(lua_tostring(L, -1));
    lua_pop(L, 1);
    e.get = get;
    e.set = set;
    e.method_ref = LUA_NOREF;
  }
}

// Builds the closure with "name\0arguments" as upvalue 1, the text that RunningFunction splits for
// error messages. A null `index` fills only the table.
void AddFunction(lua_State* L, int table, const char* name, const std::string& qualified, const char* arg_names,
                 lua_CFunction fn, MemberIndex* index) {
  std::string up = qualified;
  if (arg_names && *arg_names) {
    up.push_back('\0');
    up += arg_names;
  }
  lua_pushlstring(L, up.data(), up.size());
  lua_pushcclosure(L, fn, 1);
  if (index) {
    // luaL_ref pops this copy; the original stays on the stack for the table below.
    lua_pushvalue(L, -1);
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushstring(L, name);
    MemberIndex::Entry& e = index->Slot(lua_tostring(L, -1));
    lua_pop(L, 1);
    // Binding the name again releases the earlier function, which the registry would otherwise
    // keep alive.
    if (e.method_ref != LUA_NOREF) luaL_unref(L, LUA_REGISTRYINDEX, e.method_ref);
    e.get = nullptr;
    e.set = nullptr;
    e.method_ref = ref;
  }
  lua_setfield(L, table, name);
}

// Makes the class table callable as a constructor. Lua passes the called table itself as argument
// 1, ahead of the script's own arguments.
void SetCallable(lua_State* L, const ClassTables& t, const std::string& qualified, lua_CFunction ctor) {
  lua_getmetatable(L, t.class_table);
  lua_pushlstring(L, qualified.data(), qualified.size());
  lua_pushcclosure(L, ctor, 1);
  lua_setfield(L, -2, "__call");
  lua_pop(L, 1);
}

// Walks from the globals and leaves the last table on the stack: "a.b" creates `a` and `b` where
// needed. A value on the way that is not a table is replaced. Below a class table the new table is
// stored by StaticNewIndex's raw write.
void PushPath(lua_State* L, std::string_view dotted) {
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  size_t start = 0;
  while (start <= dotted.size()) {
    size_t dot = dotted.find('.', start);
    if (dot == std::string_view::npos) dot = dotted.size();
    const std::string part(dotted.substr(start, dot - start));
    lua_getfield(L, -1, part.c_str());
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushvalue(L, -1);
      lua_setfield(L, -3, part.c_str());
    }
    lua_remove(L, -2);
    start = dot + 1;
  }
}

// Pops the value on top of the stack and stores it: "a.b.c" sets field `c` of table a.b, and a
// name without a dot becomes a global.
void SetPathValue(lua_State* L, std::string_view dotted) {
  const size_t dot = dotted.rfind('.');
  if (dot == std::string_view::npos) {
    lua_pushvalue(L, LUA_GLOBALSINDEX);
  } else {
    PushPath(L, dotted.substr(0, dot));
  }
  lua_insert(L, -2);
  const std::string last(dot == std::string_view::npos ? dotted : dotted.substr(dot + 1));
  lua_setfield(L, -2, last.c_str());
  lua_pop(L, 1);
}

namespace {
int Traceback(lua_State* L) {
  const char* msg = lua_tostring(L, 1);
  if (!msg) {
    // An error object may supply its own text; the result is left on the stack so that `msg` stays
    // valid.
    if (luaL_callmeta(L, 1, "__tostring") && lua_isstring(L, -1)) {
      msg = lua_tostring(L, -1);
    } else {
      msg = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
    }
  }
  // Level 1 starts the trace at the function that raised the error, leaving out this handler.
  luaL_traceback(L, L, msg, 1);
  return 1;
}
}  // namespace

// The caller pushes the arguments next, then passes the returned index and their count to
// FinishCall.
int BeginCall(lua_State* L, const LuaRef& fn) {
  lua_pushcfunction(L, &Traceback);
  const int base = lua_gettop(L);
  fn.Push(L);
  return base;
}

bool FinishCall(lua_State* L, int base, int nargs, int nresults) {
  // The handler runs before the stack unwinds, the only time a traceback can still be taken.
  if (lua_pcall(L, nargs, nresults, base) != 0) {
    const char* msg = lua_tostring(L, -1);
    // Copied before lua_settop, which drops the message from the stack.
    std::string error = msg ? msg : "(error without a message)";
    Log::Error(error);
    if (LuaState* s = LuaState::From(L)) s->SetLastError(error);
    lua_settop(L, base - 1);
    return false;
  }
  // With results, the handler stays at `base` and the results start at base + 1, so the caller
  // must clear both after reading them.
  if (nresults == 0) lua_settop(L, base - 1);
  return true;
}

// Returns the absolute index to give lua_pcall; the caller must remove the handler afterwards.
int PushTracebackHandler(lua_State* L) {
  lua_pushcfunction(L, &Traceback);
  return lua_gettop(L);
}

}  // namespace corvid::lua_detail
