// Dbase as the scripts see it.
#include <gtest/gtest.h>

#include "formats/workbook/workbook_module.h"
#include "platform/core/log.h"
#include "platform/lua/lua_class.h"
#include "platform/lua/lua_registrar.h"
#include "platform/lua/lua_state.h"

namespace corvid {
namespace {

// Runs Lua chunks against a fresh state per test, with the workbook classes registered before the
// first chunk. Run turns a failure to compile or to execute into text, so a script's own asserts
// decide the outcome: an empty result means that every one held. The last test needs no Lua state
// and checks the module's registration instead.
class LuaDbase : public ::testing::Test {
 protected:
  void SetUp() override {
    LuaBinder binder(state.L());
    RegisterWorkbookLua(binder);
  }
  // Runs `chunk` and returns its error text ("" on success).
  std::string Run(const std::string& chunk) {
    lua_State* L = state.L();
    // The call is tried only if the chunk compiled. Both failures leave their message on top of
    // the stack, which is copied before it is popped so that the stack ends balanced.
    if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
      std::string error = lua_tostring(L, -1);
      lua_pop(L, 1);
      return error;
    }
    return "";
  }
  LuaState state;
};

TEST_F(LuaDbase, ScriptsCreateAndReadRecords) {
  EXPECT_EQ(Run(R"(
    local db = Dbase.New()
    db:Set("hp", 10)
    db:Add("name", "knight")
    db:Set("rate", 2.5)
    db:Set("tags", {"a", "b"})
    db:Set("inner", {x = 1})
    assert(db.Count == 5)
    assert(db:GetInt("hp") == 10 and db:GetFloat("hp") == 10)
    assert(db:GetString("name") == "knight")
    assert(db:GetDouble("rate") == 2.5)
    assert(db:Get("missing") == nil and db:GetInt("missing") == 0)
    assert(db:Get("tags")[2] == "b")
    assert(db:GetDbase("inner"):GetInt("x") == 1)
    assert(db:Get("inner"):GetInt("x") == 1)
    local keys = db:Keys()
    assert(#keys == 5 and keys[1] == "hp" and keys[5] == "inner")
    assert(db:ContainsKey("rate") and db:Remove("rate") and not db:ContainsKey("rate"))
    local pairs_ = Dbase.New("a", 1, 2, "b", "c")
    assert(pairs_.Count == 1 and pairs_:GetInt("a") == 1)
    local fromTable = Dbase.New({k = "v"})
    assert(fromTable:GetString("k") == "v")
    local copy = Dbase.New(db)
    copy:Set("hp", 1)
    assert(db:GetInt("hp") == 10)
    db:Clear()
    assert(db.Count == 0)
  )"), "");
}

TEST_F(LuaDbase, WrongTypedReadsRaiseLuaErrors) {
  std::string error = Run(R"(
    local db = Dbase.New()
    db:Set("big", 5000000000)
    db:GetInt("big")
  )");
  // The number is too large for a 32-bit int and is stored as Int64, so GetInt raises instead of
  // cutting it down.
  EXPECT_NE(error.find("Int64"), std::string::npos) << error;
  EXPECT_NE(Run("Dbase.New():Set('f', function() end)").find("cannot be stored"), std::string::npos);
}

TEST(WorkbookModule, InstallAddsTheRegistrarOnce) {
  InstallWorkbookModule();
  InstallWorkbookModule();
  int count = 0;
  // The comparison adds 1 for each match, so a second install that registered again would give 2.
  for (const LuaRegistrar& r : LuaRegistrars()) count += r.name == "workbook";
  EXPECT_EQ(count, 1);
}

}  // namespace
}  // namespace corvid
