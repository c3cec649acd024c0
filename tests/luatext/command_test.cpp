// `corvid luatext`: the exact outputs and the error exit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>
#include <string>

#include "support/corvid_command.h"

namespace {

namespace fs = std::filesystem;
namespace test_support = corvid::test_support;

// Runs the real corvid program on files in a temporary directory and checks its exit status,
// standard output and standard error. Tests go through Run, which remembers the last result so
// that Stderr() can be used in failure messages.
class LuaTextCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here skips the test body but not TearDown, which then finds `dir_` still
    // empty; hence the check there before removing anything.
    ASSERT_TRUE(test_support::CorvidBuilt()) << test_support::CorvidPath() << " is not built";
    // The process id keeps test processes that run at the same time out of each other's files.
    dir_ = fs::temp_directory_path() / ("luatext_cmd_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  // The file is written in binary so that line ends, byte order marks and broken UTF-8 reach the
  // program as given. The stream is a temporary that closes at the end of its statement, so the
  // content is on disk before the command starts.
  test_support::CommandResult Run(const std::string& mode, const std::string& name, const std::string& content) {
    fs::path file = dir_ / name;
    std::ofstream(file, std::ios::binary) << content;
    last_ = test_support::RunCorvid("luatext " + mode + " " + file.string());
    return last_;
  }
  // Refers to the result of the latest Run and changes with the next one. A direct call of
  // RunCorvid does not update it.
  const std::string& Stderr() const { return last_.err; }
  test_support::CommandResult last_;
  fs::path dir_;
};

// The written form puts each element on its own line, indents by two spaces, ends lines with CR LF
// and keeps a comma after the last element. A byte order mark in the input is dropped from the
// output.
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

// The two directions differ in layout: Lua text is written with CR LF and trailing commas, JSON
// with plain line feeds and without them. Object keys keep the order of the input.
TEST_F(LuaTextCommand, JsonBothWays) {
  test_support::CommandResult r = Run("from-json", "a.json", R"({"name": "x", "n": [1, 2.5], "big": 3000000000})");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "{\r\n  [\"name\"] = \"x\",\r\n  [\"n\"] = {\r\n    1,\r\n    2.5,\r\n  },\r\n"
            "  [\"big\"] = 3000000000.0,\r\n}\r\n");  // a point: the lexer reads bare digits as 32 bits
  r = Run("to-json", "b.lua", "{ [\"name\"] = \"x\", [\"n\"] = { 1, 2.5, }, }");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "{\n  \"name\": \"x\",\n  \"n\": [\n    1,\n    2.5\n  ]\n}\n");
}

// Every JSON number comes back from to-json of from-json as the same number,
// or is named on standard error with its path.
TEST_F(LuaTextCommand, NumbersRoundTripOrAreWarnedAbout) {
  const std::string exact =
      R"([0, 1, -1, 2147483647, -2147483648, 2147483648, -2147483649, 3000000000, 3000000000.0, )"
      R"(4294967296, 9007199254740992, -9007199254740992, 1e15, 1e300, 2.5e-300, 0.1, 123456789012345, )"
      R"(1.5, -0.125, 1e21, )"
      // Fifteen digits do not carry these: the largest doubles would round past the range, the others
      // would come back as neighbours.
      R"(1.7976931348623157e308, -1.7976931348623157e308, 2.2250738585072014e-308, 5e-324, 0.12345678901234567, )"
      R"(123456789.12345678, 0.30000000000000004])";
  // The numbers travel from JSON to Lua text and back, and the empty standard error shows that
  // none of them was reported as changed.
  test_support::CommandResult lua = Run("from-json", "n.json", exact);
  ASSERT_EQ(lua.status, 0) << Stderr();
  EXPECT_EQ(Stderr(), "");
  std::ofstream(dir_ / "n.lua", std::ios::binary) << lua.out;
  const test_support::CommandResult back = test_support::RunCorvid("luatext to-json " + (dir_ / "n.lua").string());
  ASSERT_EQ(back.status, 0) << back.err;
  // Compared as numbers: 3000000000.0 may come back as 3000000000.
  auto numbers = [](std::string text) {
    std::vector<double> out;
    for (char& c : text)
      if (c == '[' || c == ']' || c == ',' || c == '\n') c = ' ';
    std::istringstream in(text);
    for (std::string word; in >> word;) out.push_back(std::strtod(word.c_str(), nullptr));
    return out;
  };
  EXPECT_EQ(numbers(back.out), numbers(exact));
  // LuaJIT reads the text as the same numbers too.
  std::ofstream(dir_ / "n_return.lua", std::ios::binary) << "return " << lua.out;
  // The script uses single quotes because the shell command wraps it in double quotes. '%.17g'
  // prints enough digits to tell any two doubles apart, so the printed text parses back to the
  // value LuaJIT read.
  const std::string script = "local t = dofile('" + (dir_ / "n_return.lua").string() +
                             "') for _, v in ipairs(t) do io.write(string.format('%.17g ', v)) end";
  FILE* pipe = ::popen(("luajit -e \"" + script + "\"").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string printed;
  for (int c; (c = std::fgetc(pipe)) != EOF;) printed += static_cast<char>(c);
  // A nonzero status covers a script error as well as a luajit that the shell cannot find.
  ASSERT_EQ(::pclose(pipe), 0) << printed;
  EXPECT_EQ(numbers(printed), numbers(exact)) << printed;

  // Numbers that do not survive are warnings, so the status stays 0. 123456789012345678 lies
  // between doubles and the nearest is 123456789012345680; 1e-400 is below the smallest double.
  // Array positions in the path count from 0, and the two values of 1 must not be named.
  Run("from-json", "lossy.json",
      R"({"a": {"b": [1, 123456789012345678]}, "d": -0.0, "e": 1e-400, "f": 1})");
  EXPECT_EQ(last_.status, 0);
  for (const char* path : {"$.a.b[1]: the number 123456789012345678", "$.d: the number -0.0", "$.e: the number 1e-400"})
    EXPECT_NE(Stderr().find(path), std::string::npos) << path << "\n" << Stderr();
  EXPECT_EQ(Stderr().find("$.f"), std::string::npos) << Stderr();
  EXPECT_EQ(Stderr().find("$.a.b[0]"), std::string::npos) << Stderr();
}

TEST_F(LuaTextCommand, ToJsonRefusesInvalidUtf8WithItsLine) {
  for (const char* bad : {"\xff", "\xc0\xaf", "\xed\xa0\x80", "caf\xc3"}) {
    SCOPED_TRACE(bad);
    const test_support::CommandResult r =
        Run("to-json", "u.lua", std::string("{\n  [\"a\"] = \"ok\",\n  [\"b\"] = \"") + bad + "\",\n}");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(Stderr().find("line 3: a string is not valid UTF-8"), std::string::npos) << Stderr();
  }
  EXPECT_EQ(Run("to-json", "ok.lua", "{ [\"a\"] = \"caf\xc3\xa9 \xe4\xb8\xad\xf0\x9f\x98\x80\", }").status, 0)
      << Stderr();
}

// One slip makes the reader see more after it; only the first is shown, with its place.
TEST_F(LuaTextCommand, TheFirstErrorAloneIsReportedWithItsLineAndColumn) {
  // Columns start at 1 and count characters, not bytes: in the second text each é is two bytes,
  // yet 1.2.3 is at column 13 and not 15. Text that ends too early is placed one past its last
  // character, so seven characters give column 8.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"{a = 1,}", "Expected token TK_DOT, got TK_ASSIGN in line 1, column 4"},
      {"{\n  [\"\xc3\xa9t\xc3\xa9\"] = 1.2.3,\n  [\"b\"] = 2,\n}", "Invalid number format in line 2, column 13, buf=\"1.2.3\""},
      {"{\n  \"x\",\n  \"y", "Unfinished string, got unexpected char '\\0' in line 3, column 3"},
      {"{ \"x\", ", "The text ends inside a table in line 1, column 8"},
      {"{ 1, }\n  { 2, }", "Unexpected token(TK_BRACE_OPEN) found in line 2, column 3; nothing written"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const test_support::CommandResult r = Run("fmt", "first.lua", c.text);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // Compared whole, so a second message on standard error would fail the test.
    EXPECT_EQ(Stderr(), "corvid luatext: " + (dir_ / "first.lua").string() + ": " + c.error + "\n");
  }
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
  // The single-quoted string is read without trouble, but the written form uses double quotes and
  // cannot hold it, so fmt fails as from-json does above.
  r = Run("fmt", "q.lua", "{ 'say \"hi\"', }");
  EXPECT_EQ(r.status, 1);
  r = Run("from-json", "e.json", "{\"a\": }");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(Stderr().find("line 1"), std::string::npos) << Stderr();
}

}  // namespace
