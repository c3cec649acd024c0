// Dynamic values crossing the binding: which Lua values become which kinds,
// and back.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "lua/lua_test_util.h"
#include "platform/data/dynamic_value.h"
#include "platform/lua/lua_class.h"
#include "platform/lua/lua_call.h"
#include "platform/lua/lua_dynamic_value.h"
#include "platform/lua/lua_state.h"

namespace corvid {
namespace {

// Native end of the crossing: Kind names what a Lua value arrived as, Echo sends it back, and
// Pairs builds a map in C++.
struct Values {
  static std::string Kind(const DynamicValue& v) { return ValueKindName(v.Kind()); }
  static DynamicValue Echo(DynamicValue v) { return v; }
  static DynamicValue Pairs() {
    DynamicValue map = DynamicValue::MakeMap();
    // The int64 key must be found again by the plain Lua number 7.
    map.Set(DynamicValue(int64_t{7}), DynamicValue("seven"));
    map.Set(DynamicValue(), DynamicValue("dropped"));  // nil keys no Lua table
    return map;
  }
};

class LuaDynamicValue : public ::testing::Test {
 protected:
  void SetUp() override {
    LuaBinder b(state.L());
    b.Class<Values>("Values")
        .Function<&Values::Kind>("Kind")
        .Function<&Values::Echo>("Echo")
        .Function<&Values::Pairs>("Pairs");
  }
  std::string Eval(const std::string& expr) { return testing_lua::Eval(state.L(), expr); }
  LuaState state;
};

// Whole numbers become Int32 when they fit: -2147483648 is the lowest that does, while 5000000000
// needs Int64. A table with keys 1 to n is an Array; an empty one, string keys or a gap give a
// Map.
TEST_F(LuaDynamicValue, LuaValuesBecomeTheirKinds) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Values.Kind(nil)", "None"},
      {"Values.Kind(true)", "Bool"},
      {"Values.Kind(3)", "Int32"},
      {"Values.Kind(-2147483648)", "Int32"},
      {"Values.Kind(5000000000)", "Int64"},
      {"Values.Kind(2.5)", "Double"},
      {"Values.Kind('x')", "String"},
      {"Values.Kind({1, 2})", "Array"},
      {"Values.Kind({})", "Map"},
      {"Values.Kind({a = 1})", "Map"},
      {"Values.Kind({[1] = 1, [3] = 3})", "Map"},  // a hole: no sequence
      {"Values.Echo({1, {a = 'b'}})[2].a", "b"},
      {"Values.Echo({[2.5] = 'k'})[2.5]", "k"},
      {"Values.Echo(5000000000)", "5000000000"},
      {"Values.Pairs()[7]", "seven"},
  };
  for (const auto& [expr, want] : cases) EXPECT_EQ(Eval(expr), want) << expr;
}

// Eval hands back the error text in place of a value, so the failures are searched for in its
// result.
TEST_F(LuaDynamicValue, OtherValuesAndDeepTablesAreErrors) {
  EXPECT_NE(Eval("Values.Kind(print)").find("a function cannot be stored"), std::string::npos);
  // Wraps a table 100 times, which makes 101 levels. The function around the loop is needed
  // because Eval takes an expression, not statements.
  const std::string deep = Eval("(function() local t = {} for i = 1, 100 do t = {t} end return Values.Kind(t) end)()");
  EXPECT_NE(deep.find("nested deeper than"), std::string::npos) << deep;
}

}  // namespace
}  // namespace corvid
