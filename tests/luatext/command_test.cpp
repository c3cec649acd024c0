// `corvid luatext`: the exact outputs and the error exit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/corvid_command.h"

namespace {

namespace fs = std::filesystem;
namespace test_support = corvid::test_support;

class LuaTextCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test_support::CorvidBuilt()) << test_support::CorvidPath() << " is not built";
    dir_ = fs::temp_directory_path() / ("luatext_cmd_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  test_support::CommandResult Run(const std::string& mode, const std::string& name, const std::string& content) {
    fs::path file = dir_ / name;
    std::ofstream(file, std::ios::binary) << content;
    last_ = test_support::RunCorvid("luatext " + mode + " " + file.string());
    return last_;
  }
  const std::string& Stderr() const { return last_.err; }
  test_support::CommandResult last_;
  fs::path dir_;
};

TEST_F(LuaTextCommand, FmtPrintsTheWritersForm) {
  test_support::CommandResult r = Run("fmt", "a.lua", "{ 1, 2, }");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "{\r\n  1,\r\n  2,\r\n}\r\n");
  r = Run("fmt", "b.lua", "{[\"k\"] = {[\"a\"] = 1,},}");
  EXPECT_EQ(r.out, "{\r\n  [\"k\"] = {\r\n    [\"a\"] = 1,\r\n  },\r\n}\r\n");
  r = Run("fmt", "bom.lua", "\xEF\xBB\xBF{ \"x\", }");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "{\r\n  \"x\",\r\n}\r\n");
}

TEST_F(LuaTextCommand, JsonBothWays) {
  test_support::CommandResult r = Run("from-json", "a.json", R"({"name": "x", "n": [1, 2.5], "big": 3000000000})");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "{\r\n  [\"name\"] = \"x\",\r\n  [\"n\"] = {\r\n    1,\r\n    2.5,\r\n  },\r\n"
            "  [\"big\"] = 3000000000,\r\n}\r\n");
  r = Run("to-json", "b.lua", "{ [\"name\"] = \"x\", [\"n\"] = { 1, 2.5, }, }");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "{\n  \"name\": \"x\",\n  \"n\": [\n    1,\n    2.5\n  ]\n}\n");
}

TEST_F(LuaTextCommand, ErrorsGoToStandardErrorWithTheLine) {
  test_support::CommandResult r = Run("to-json", "c.lua", "{\n  [\"a\"] = 1,\n  [2] = 3,\n}");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(Stderr().find("The mapping key 2 is not a string in line 3"), std::string::npos) << Stderr();
  r = Run("fmt", "d.lua", "{\n 1,\n 2\n}");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(Stderr().find("Expected token TK_COMMA, got TK_BRACE_CLOSE in line 4"), std::string::npos) << Stderr();
  r = Run("fmt", "two.lua", "{ 1, }\n{ 2, }");  // text after the value would be lost
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(Stderr().find("Unexpected token(TK_BRACE_OPEN) found in line 2"), std::string::npos) << Stderr();
  // The writer's form cannot hold a double quote inside a string: refused, not written unreadable.
  r = Run("from-json", "q.json", R"({"a": ["say \"hi\""]})");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(Stderr().find("the string \"say \"hi\"\" holds a double quote"), std::string::npos) << Stderr();
  r = Run("fmt", "q.lua", "{ 'say \"hi\"', }");
  EXPECT_EQ(r.status, 1);
  r = Run("from-json", "e.json", "{\"a\": }");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(Stderr().find("line 1"), std::string::npos) << Stderr();
}

}  // namespace
