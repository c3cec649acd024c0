/*
 * Runs small Lua scripts against the native modules that OpenNativeLuaModules puts into a state
 * and compares the text of their results with fixed strings. The tests feed a table of script and
 * wanted text to one fixture, which evaluates the rows in order in a single Lua state, so globals,
 * loaded schemas and preloaded modules set by one row are there for the next. The schema for the
 * protobuf rows is built in C++ from text, serialized and handed to Lua as a global string.
 * Failures inside Lua come back as text with an "error: " prefix, which lets a row expect an error
 * as easily as a value.
 */
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <lua.hpp>
#include "platform/lua/lua_modules.h"
#include "platform/lua/lua_state.h"
#include "lua/lua_test_util.h"

namespace corvid {
namespace {

// GoogleTest builds a new fixture object for each test, so a module preloaded or a schema loaded
// in one test is gone in the next; only rows inside the same test share state.
class ModulesTest : public ::testing::Test {
 protected:
  void SetUp() override { OpenNativeLuaModules(state.L()); }
  // RunChunk keeps one result and drops the rest, which is why a script that needs several values
  // joins them with `..` or table.concat. It also reads the result as a C string, cut at the first
  // zero byte, so packed binary data is compared or measured inside Lua and not returned.
  std::string Run(const std::string& chunk) { return testing_lua::RunChunk(state.L(), chunk); }
  void Expect(const std::vector<std::pair<std::string, std::string>>& cases) {
    for (const auto& [chunk, want] : cases) {
      const std::string got = Run(chunk);
      // The seven characters of "error: " are stripped and the remainder is searched for anywhere
      // in the result, because Lua may put a chunk name and line in front of the message. Other
      // rows must match exactly.
      if (want.rfind("error: ", 0) == 0) {
        EXPECT_NE(got.find(want.substr(7)), std::string::npos) << chunk << " gave " << got;
      } else {
        EXPECT_EQ(got, want) << chunk;
      }
    }
  }
  LuaState state;
};

// The sizes follow from the format. '>i4hbd' has no '!' and so no padding: 4 + 2 + 1 + 8 = 15. '!4
// b i4' aligns the integer to 4, so one byte, three of padding and four of data make 8. Unpacking
// also returns the next position, counted from 1: '>i4hb' uses 7 bytes and gives 8, and 's' stores
// 'hi' with a closing zero and gives 4. In 'Bc0' the byte just read is the length of the string
// after it.
TEST_F(ModulesTest, StructPacksAndUnpacks) {
  Expect({
      {"return struct.size('>i4hbd')", "15"},
      {"return #struct.pack('<I2', 258)", "2"},
      {"return struct.pack('<I2', 258) == '\\2\\1'", "true"},
      {"return struct.pack('>I2', 258) == '\\1\\2'", "true"},
      {"local a, b, c, n = struct.unpack('>i4hb', struct.pack('>i4hb', -5, -2, 7)) return a..','..b..','..c..','..n",
       "-5,-2,7,8"},
      {"local d = struct.unpack('<d', struct.pack('<d', 1.25)) return d", "1.25"},
      {"local f = struct.unpack('>f', struct.pack('>f', 0.5)) return f", "0.5"},
      {"local s, n = struct.unpack('s', struct.pack('s', 'hi')) return s..n", "hi4"},
      {"local s = struct.unpack('Bc0', struct.pack('Bc0', 3, 'abc')) return s", "abc"},
      {"return #struct.pack('!4 b i4', 1, 2)", "8"},
      {"return struct.unpack('I3', struct.pack('I3', 70000))", "70000"},
      {"return struct.unpack('>i4', 'ab')", "error: data string too short"},
      {"return struct.pack('q', 1)", "error: invalid format option 'q'"},
      {"return struct.pack('i9', 1)", "error: integral size 9 is larger than limit of 8"},
      {"return struct.pack('i0', 1)", "error: integral size 0 is not a size"},
      {"return struct.unpack('s', 'abc')", "error: unfinished string"},
      {"return struct.pack('<i4', 0/0)", "error: integer overflow"},
      {"return struct.pack('<I8', 2^64)", "error: integer overflow"},
  });
}

// The raw bytes are MessagePack headers: 144 is an empty array, 129 a map with one pair, 146 an
// array of two, and 193 a code the format leaves unused. '\146\1' therefore promises two elements
// and holds one. The plain module raises an error for it, while the safe one returns nil and the
// message, which the row joins into one string. unpack_one returns the offset where the next value
// starts, here 1 after the single byte of 7.
TEST_F(ModulesTest, CmsgpackRoundTripsAndTheSafeVariantReturnsNil) {
  Expect({
      {"local t = cmsgpack.unpack(cmsgpack.pack({1, 2, 3, 'x'})) return #t .. t[4]", "4x"},
      {"local t = cmsgpack.unpack(cmsgpack.pack({a = 1, b = {c = true}})) return tostring(t.b.c) .. t.a", "true1"},
      {"local a, b, c = cmsgpack.unpack(cmsgpack.pack(1.5, 'two', -3)) return a .. b .. c", "1.5two-3"},
      {"return cmsgpack.unpack(cmsgpack.pack(2^40))", "1099511627776"},
      {"return #cmsgpack.pack(1)", "1"},
      {"return #cmsgpack.pack('')", "1"},
      {"return cmsgpack.pack({}) == '\\144' and cmsgpack.pack({x = 1}):byte() == 129", "true"},  // {} is an empty array
      {"local off, v = cmsgpack.unpack_one(cmsgpack.pack(7, 8)) return off .. ',' .. v", "1,7"},
      {"return cmsgpack.unpack('\\146\\1')", "error: Missing bytes in input."},
      {"return cmsgpack.unpack('\\193')", "error: Bad data format in input."},
      // A header that declares four billion pairs in seven bytes is refused, not allocated.
      {"return cmsgpack.unpack('\\223\\255\\145\\1\\0\\0\\150')", "error: Missing bytes in input."},
      {"local v, e = package.loaded['cmsgpack.safe'].unpack('\\146\\1') return tostring(v) .. ' ' .. e",
       "nil Missing bytes in input."},
      {"return package.loaded['cmsgpack.safe'].unpack(package.loaded['cmsgpack.safe'].pack({1}))[1]", "1"},
      {"return package.loaded.cmsgpack == cmsgpack", "true"},
  });
}

// cjson is fetched with require, but lpeg is read as a global, so these rows also hold the module
// setup to both ways of access. The safe decoder returns nil and a message where a raised error
// would end the chunk.
TEST_F(ModulesTest, CjsonAndLpegFromAScript) {
  Expect({
      {"local cjson = require 'cjson' return cjson.decode(cjson.encode({a = {1, 2}})).a[2]", "2"},
      {"local v, e = require('cjson.safe').decode('{bad') return tostring(v) .. ' ' .. e",
       "nil Expected object key string but found invalid token at character 2"},
      {"local m = lpeg.match(lpeg.C(lpeg.R('az')^1), 'abc1') return m", "abc"},
  });
}

// The order matters: the first require has to fail before PreloadLuaSocket runs. A require that
// finds no module leaves nothing in package.loaded, so the same state can ask for the same name
// again and succeed.
TEST_F(ModulesTest, SocketCoreLoadsOnlyAfterPreload) {
  EXPECT_NE(Run("return require('socket.core')").find("module 'socket.core' not found"), std::string::npos);
  PreloadLuaSocket(state.L());
  EXPECT_EQ(Run("return type(require('socket.core').tcp)"), "function");
  EXPECT_EQ(Run("return type(require('mime.core').b64)"), "function");
}

// Returns the bytes of a FileDescriptorSet with two files, one proto3 and one proto2, so that the
// decoder's treatment of absent fields can be compared between them. The checks are EXPECT because
// ASSERT needs a function that returns void.
std::string Descriptors() {
  google::protobuf::FileDescriptorSet set;
  auto* file = set.add_file();
  const char* text = R"pb(
    name: "game.proto" package: "game" syntax: "proto3"
    enum_type { name: "Kind" value { name: "NONE" number: 0 } value { name: "HERO" number: 1 } }
    message_type {
      name: "Item"
      field { name: "id" number: 1 type: TYPE_INT32 label: LABEL_OPTIONAL }
      field { name: "name" number: 2 type: TYPE_STRING label: LABEL_OPTIONAL }
    }
    message_type {
      name: "Login"
      field { name: "user" number: 1 type: TYPE_STRING label: LABEL_OPTIONAL }
      field { name: "level" number: 2 type: TYPE_UINT32 label: LABEL_OPTIONAL }
      field { name: "gold" number: 3 type: TYPE_INT64 label: LABEL_OPTIONAL }
      field { name: "kind" number: 4 type: TYPE_ENUM type_name: ".game.Kind" label: LABEL_OPTIONAL }
      field { name: "items" number: 5 type: TYPE_MESSAGE type_name: ".game.Item" label: LABEL_REPEATED }
      field { name: "tags" number: 6 type: TYPE_STRING label: LABEL_REPEATED }
      field { name: "blob" number: 7 type: TYPE_BYTES label: LABEL_OPTIONAL }
      field { name: "ok" number: 8 type: TYPE_BOOL label: LABEL_OPTIONAL }
      field { name: "attrs" number: 9 type: TYPE_MESSAGE type_name: ".game.Login.AttrsEntry" label: LABEL_REPEATED }
      nested_type {
        name: "AttrsEntry" options { map_entry: true }
        field { name: "key" number: 1 type: TYPE_STRING label: LABEL_OPTIONAL }
        field { name: "value" number: 2 type: TYPE_INT32 label: LABEL_OPTIONAL }
      }
    }
  )pb";
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, file));
  // The `attrs` field above is spelled the way protoc lowers a map: a repeated message whose
  // nested entry type has map_entry set, with key as field 1 and value as field 2.
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(R"pb(
    name: "old.proto" package: "old" syntax: "proto2"
    message_type { name: "Old" field { name: "n" number: 1 type: TYPE_INT32 label: LABEL_OPTIONAL } }
  )pb", set.add_file()));
  return set.SerializeAsString();
}

// The rows depend on their order: the first loads the schema that the later ones encode and decode
// with, and pb.clear stands last because the types are gone after it. In the large round trip the
// type is named once with a leading dot and once without, `unknown` has no field and is passed
// over, and `kind` comes back as its name.
TEST_F(ModulesTest, PbLoadsEncodesDecodesAndClears) {
  const std::string fds = Descriptors();
  // The length is passed explicitly because the serialized set contains zero bytes, for example
  // the number of the enum value NONE.
  lua_pushlstring(state.L(), fds.data(), fds.size());
  lua_setglobal(state.L(), "fds");
  Expect({
      {"return (pb.load(fds))", "true"},
      {R"(local t = pb.decode('game.Login', pb.encode('.game.Login', {
            user = 'ann', level = 3, gold = 2^40, kind = 'HERO', items = {{id = 1, name = 'a'}, {id = 2}},
            tags = {'x', 'y'}, blob = '\0\1', ok = true, attrs = {hp = 10}, unknown = 5}))
          return table.concat({t.user, t.level, t.gold, t.kind, #t.items, t.items[2].id, t.tags[2], #t.blob,
                               tostring(t.ok), t.attrs.hp}, ','))",
       "ann,3,1099511627776,HERO,2,2,y,2,true,10"},
      {"return pb.encode('game.Login', {kind = 1}) == pb.encode('game.Login', {kind = 'HERO'})", "true"},
      // proto3 zero values are left off the wire and read back as zero values; proto2 fields stay absent.
      {"local t = pb.decode('game.Login', '') return table.concat({'[' .. t.user .. ']', t.level, t.gold, t.kind,"
       " tostring(t.ok), #t.blob, tostring(t.items), tostring(t.attrs)}, ',')", "[],0,0,NONE,false,0,nil,nil"},
      {"return pb.decode('game.Login', pb.encode('game.Login', {items = {{}}})).items[1].id", "0"},
      {"return next(pb.decode('old.Old', ''))", "nil"},
      {"return pb.encode('game.Nope', {})", "error: type 'game.Nope' does not exist"},
      {"return pb.encode('game.Login', {level = 'high'})", "error: field 'game.Login.level': number expected, got string"},
      {"return pb.encode('game.Login', {level = -1})", "error: no integer representation"},
      {"return pb.encode('game.Login', {kind = 'VILLAIN'})", "error: no value 'VILLAIN' in enum game.Kind"},
      {"return pb.decode('game.Login', '\\255\\255\\255')", "error: malformed data"},
      {"local ok, pos, msg = pb.load('garbage!') return tostring(ok) .. ' ' .. msg", "false not a serialized FileDescriptorSet"},
      {"pb.clear() return pb.type('game.Login')", "nil"},
  });
}

}  // namespace
}  // namespace corvid
