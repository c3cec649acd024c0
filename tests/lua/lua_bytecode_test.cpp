// Bytecode in a fixed order: the same source compiled in fresh states (each
// with its own string hash seed) gives the same bytes, which load to the
// same values.
#include "platform/lua/lua_bytecode.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <set>
#include <string>

namespace corvid {
namespace {

// Compiles without running. The new state for each call is what lets two raw dumps of one source
// differ.
std::string Dump(const std::string& source) {
  lua_State* L = luaL_newstate();
  EXPECT_EQ(luaL_loadbuffer(L, source.data(), source.size(), "@chunk.lua"), 0);
  std::string out;
  // lua_dump delivers the bytes in pieces; returning 0 asks it to go on. The string travels
  // through the void pointer, as a C callback cannot capture.
  lua_dump(
      L,
      [](lua_State*, const void* p, size_t n, void* ud) {
        static_cast<std::string*>(ud)->append(static_cast<const char*>(p), n);
        return 0;
      },
      &out);
  lua_close(L);
  return out;
}

// Runs `bytecode`, which returns a string, and gives that string.
std::string RunChunk(const std::string& bytecode) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  // Remains when loading, running or the result's type is wrong, so a failure shows up as this
  // marker.
  std::string result = "(failed)";
  if (luaL_loadbuffer(L, bytecode.data(), bytecode.size(), "=bytes") == 0 && lua_pcall(L, 0, 1, 0) == 0 &&
      lua_isstring(L, -1))
    result = lua_tostring(L, -1);
  // The text has been copied by now; the pointer from lua_tostring would not outlive the state.
  lua_close(L);
  return result;
}

// Mixes string, number and boolean keys and a nested function, so the dump has tables whose order
// may vary. The keys are sorted before joining because pairs promises no order.
constexpr const char* kSource = R"(
local names = {alpha = 1, beta = 2, gamma = 3, delta = 4, epsilon = 5, zeta = 6, eta = 7, theta = 8,
               iota = 9, kappa = 10, lambda = 11, mu = 12, [2.5] = "half", [true] = "yes", [-7] = "neg"}
local function inner()
  return {one = "1", two = "2", three = "3", four = "4", five = "5", six = "6", "first", "second"}
end
local keys = {}
for k in pairs(names) do keys[#keys + 1] = tostring(k) .. "=" .. tostring(names[k]) end
for k, v in pairs(inner()) do keys[#keys + 1] = tostring(k) .. "=" .. tostring(v) end
table.sort(keys)
return table.concat(keys, ",")
)";

TEST(LuaBytecode, TheSameSourceGivesTheSameBytesInEveryState) {
  std::set<std::string> raw, canonical;
  std::string first;
  for (int i = 0; i < 12; ++i) {
    const std::string dump = Dump(kSource);
    raw.insert(dump);
    auto fixed = CanonicalBytecode(dump);
    ASSERT_TRUE(fixed) << fixed.error();
    EXPECT_EQ(fixed->size(), dump.size());
    canonical.insert(*fixed);
    if (first.empty()) first = *fixed;
  }
  EXPECT_GT(raw.size(), 1u) << "the states all hashed alike: the test no longer shows the varying order";
  EXPECT_EQ(canonical.size(), 1u);
  // The reference run uses an untouched dump and is checked against the marker first, since two
  // failed runs would also compare equal.
  const std::string expected = RunChunk(Dump(kSource));
  EXPECT_NE(expected, "(failed)");
  EXPECT_EQ(RunChunk(first), expected);
}

// The half dump and the one with an extra byte start as valid bytecode, so checking the header
// alone would not refuse them.
TEST(LuaBytecode, WhatIsNoBytecodeIsRefusedWithAReason) {
  const std::string dump = Dump(kSource);
  const struct {
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"", "the dump ends early"},
      {"print('source')", "not LuaJIT bytecode"},
      {dump.substr(0, dump.size() / 2), "the dump ends early"},
      {dump + "x", "bytes after the last function"},
  };
  for (const auto& c : cases) {
    const auto fixed = CanonicalBytecode(c.bytes);
    EXPECT_EQ(fixed, std::nullopt) << c.reason;
    EXPECT_EQ(fixed.error(), c.reason);
  }
}

}  // namespace
}  // namespace corvid
