/*
 * Binds a few sample types to Lua through a LuaBinder, then runs script text against them and
 * checks the results. The fixture registers the types in its own LuaState and points a static at
 * its own Square, so scripts and assertions work on the same object. Reads go through Eval, which
 * turns a Lua expression into text; writes and errors go through DoString, followed by checks on
 * the native members or on LastError. The later tests cover function handles, registrars, and the
 * global Update function, called by hand to drive beats and coroutines.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/lua/lua_class.h"
#include "platform/lua/lua_call.h"
#include "platform/lua/lua_registrar.h"
#include "platform/lua/lua_state.h"
#include "lua/lua_test_util.h"

namespace corvid {
namespace {

// Square holds this both by value and by shared pointer, so one registered type covers both kinds
// of field.
struct Config {
  bool EnableHotUpdate = false;
  std::string name = "cfg";
};

class Shape {
 public:
  virtual ~Shape() = default;
  int id = 7;
  virtual std::string Kind() const { return "shape"; }
  int Twice(int x) const { return 2 * x; }
};

// Derived sample whose members give the binder fields, an enum, nested and shared records, statics
// and overloads to expose.
class Square : public Shape {
 public:
  enum class Mode { DEFAULT = 0, DEBUG = 1, RELEASE = 2 };
  std::string Kind() const override { return "square"; }
  double side = 1.5;
  Mode mode = Mode::DEFAULT;
  Config config;
  std::shared_ptr<Config> shared_config;
  double Area() const { return side * side; }
  void SetSide(double s) { side = s; }
  static Square* Instance() { return instance; }
  // Not owned: SetUp points it at the fixture's square and TearDown clears it, so it does not
  // dangle between tests.
  static inline Square* instance = nullptr;
  static inline bool isReset = false;
  // Compares as plain text, not as version numbers: '1.0.10' comes before '1.0.9', because '1' is
  // less than '9'.
  static int Compare(const std::string& a, const std::string& b) { return a < b ? -1 : (a == b ? 0 : 1); }
  static std::vector<std::string> Split(std::string_view s) {
    std::vector<std::string> out;
    size_t start = 0;
    // The <= lets a last empty piece through: for "a," the comma at 1 moves start to 2, which
    // equals the size, so one more round adds "". Empty input gives one empty piece.
    while (start <= s.size()) {
      size_t c = s.find(',', start);
      // With no comma left the end of the text stands in for one; start then becomes size + 1,
      // which ends the loop.
      if (c == std::string_view::npos) c = s.size();
      out.emplace_back(s.substr(start, c - start));
      start = c + 1;
    }
    return out;
  }
  static std::vector<uint8_t> Bytes(int n) { return std::vector<uint8_t>(n, 0); }
  static int64_t Same64(int64_t v) { return v; }
  static int Throws() { throw std::runtime_error("it broke"); }
  // Arrives in Lua as two results, not as one table.
  static std::pair<int, std::string> Pair() { return {3, "x"}; }
  // Count1 and Count2 are bound under the single name Count and chosen by argument count; each
  // returns its own number, so a test can tell which one ran.
  static int Count1(int) { return 1; }
  static int Count2(int, int) { return 2; }
  // The static type is Shape but the object is a Square, so Kind() on the result shows which type
  // the binding goes by.
  static std::shared_ptr<Shape> MakeShared() { return std::make_shared<Square>(); }
};

enum class TagLog { Hotfix = 1, ModulesMgr = 2 };

double Perimeter(const Square& s) { return 4 * s.side; }

// Script names need not match the C++ ones. Shape is registered before Square, which names it as
// its base. The optional string after a function or method lists the argument names that appear in
// error messages.
void RegisterTestClasses(LuaBinder& b) {
  b.Class<Config>("GameSettingsConfig").Field<&Config::EnableHotUpdate>("EnableHotUpdate").Field<&Config::name>("name")
      .Constructor<>();
  b.Class<Shape>("Shape").Function<&Square::Count1>("One").Constant("KIND", "shape").Field<&Shape::id>("id").Method<&Shape::Kind>("Kind").Method<&Shape::Twice>("Twice", "x");
  b.Class<Square>("Test.Square")
      .Base<Shape>()
      .Field<&Square::side>("side")
      .Field<&Square::mode>("mode")
      .Field<&Square::config>("config")
      .Field<&Square::shared_config>("sharedConfig")
      .Property<&Square::Area>("area")
      .Method<&Square::SetSide>("SetSide", "s")
      .Method<&Perimeter>("Perimeter")
      .StaticProperty<&Square::Instance>("Instance")
      .StaticField<&Square::isReset>("isReset")
      .Function<&Square::Compare>("Compare", "v1, v2")
      .Function<&Square::Split>("Split")
      .Function<&Square::Bytes>("Bytes")
      .Function<&Square::Same64>("Same64")
      .Function<&Square::Throws>("Throws")
      .Function<&Square::Pair>("Pair")
      .Function<&Square::MakeShared>("MakeShared")
      .Overloads<&Square::Count1, &Square::Count2>("Count")
      .Enum<Square::Mode>("DebugMode", {{"DEFAULT", Square::Mode::DEFAULT}, {"DEBUG", Square::Mode::DEBUG}})
      .Constant("LAYER", "Default");
  b.Enum<TagLog>("TagLog", {{"Hotfix", TagLog::Hotfix}, {"ModulesMgr", TagLog::ModulesMgr}});
}

// Members are destroyed in reverse order, so square goes before the state that scripts reached it
// from.
class BindingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LuaBinder b(state.L());
    RegisterTestClasses(b);
    // Instance is bound to a function that reads the pointer when called, so setting it after the
    // registration is early enough.
    Square::instance = &square;
  }
  void TearDown() override { Square::instance = nullptr; }
  std::string Eval(const std::string& expr) { return testing_lua::Eval(state.L(), expr); }
  LuaState state;
  Square square;
};

// Results are compared as Lua prints them. With side 1.5, area is 1.5 * 1.5 = 2.25 and Perimeter
// is 4 * 1.5 = 6. An unknown static reads as nil, while an unknown member of an instance is an
// error, as a later test shows.
TEST_F(BindingTest, ConventionsOfTheScriptSide) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Test.Square.Instance.side", "1.5"},
      {"Test.Square.Instance.area", "2.25"},
      {"Test.Square.Instance.id", "7"},                 // inherited field
      {"Test.Square.Instance:Kind()", "square"},        // virtual through the base method
      {"Test.Square.Instance:Twice(21)", "42"},
      {"Test.Square.Instance:Perimeter()", "6"},        // free function as a method
      {"Test.Square.Instance.config.EnableHotUpdate", "false"},
      {"Test.Square.DebugMode.DEBUG", "1"},
      {"TagLog.Hotfix", "1"},
      {"Test.Square.LAYER", "Default"},
      {"Test.Square.Compare('1.0.1', '1.0.2')", "-1"},
      {"#Test.Square.Split('a,b,c')", "3"},
      {"Test.Square.Split('a,b,c')[2]", "b"},
      {"type(Test.Square.Bytes(4))", "string"},
      {"#Test.Square.Bytes(4)", "4"},
      {"select('#', Test.Square.Pair())", "2"},
      {"Test.Square.Same64(-2^63) == -2^63", "true"},
      {"Test.Square.Count(1)", "1"},
      {"Test.Square.Count(1, 2)", "2"},
      {"Test.Square.isReset", "false"},
      {"Test.Square.MakeShared():Kind()", "square"},    // dynamic type of a shared object
      {"GameSettingsConfig().name", "cfg"},
      {"Test.Square.NoSuchStatic", "nil"},
      {"Test.Square.One(5) .. Test.Square.KIND", "1shape"},  // statics of the base class
  };
  for (const auto& [expr, want] : cases) EXPECT_EQ(Eval(expr), want) << expr;
}

// The script sets side to 3 and then calls SetSide(3 + 1), which leaves 4. Writing through
// s.config changes the square's own record, whereas assigning made to sharedConfig stores a copy,
// so the later change to made.name does not show there.
TEST_F(BindingTest, WritesReachTheNativeObject) {
  ASSERT_TRUE(state.DoString(R"(
    local s = Test.Square.Instance
    s.side = 3
    s.mode = Test.Square.DebugMode.DEBUG
    s.config.EnableHotUpdate = true
    s:SetSide(s.side + 1)
    Test.Square.isReset = true
    -- A record made by the script goes into a field held by shared pointer.
    local made = GameSettingsConfig()
    made.name = "made"
    s.sharedConfig = made
    made.name = "changed later"
    assert(s.sharedConfig.name == "made")
  )"));
  ASSERT_TRUE(square.shared_config);
  EXPECT_EQ(square.shared_config->name, "made");
  ASSERT_TRUE(state.DoString("Test.Square.Instance.sharedConfig = nil"));
  EXPECT_FALSE(square.shared_config);
  EXPECT_EQ(square.side, 4);
  EXPECT_EQ(square.mode, Square::Mode::DEBUG);
  EXPECT_TRUE(square.config.EnableHotUpdate);
  EXPECT_TRUE(Square::isReset);
  // A static outlives the fixture, and another test expects false.
  Square::isReset = false;
}

// Self is not counted as an argument, so the string in Instance:Twice('x') is argument #1. An
// inherited method is reported under Shape, the class that registered it.
TEST_F(BindingTest, ErrorsNameTheFunctionAndTheArgument) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Test.Square.Compare('1', nil)", "bad argument #2 'v2' to 'Test.Square.Compare' (string expected, got nil)"},
      {"Test.Square.Instance:Twice('x')", "bad argument #1 'x' to 'Shape:Twice' (number expected, got string)"},
      {"Test.Square.Instance.Twice(5, 1)", "bad self to 'Shape:Twice' (Shape expected, got number)"},
      {"Test.Square.Instance.side = 'wide'", "bad value for field 'side' of Test.Square (number expected, got string)"},
      {"Test.Square.Instance.area = 1", "field 'area' of Test.Square is read-only"},
      {"local _ = Test.Square.Instance.nothing", "'nothing' is not a member of Test.Square"},
      {"Test.Square.Throws()", "Test.Square.Throws: it broke"},
      {"Test.Square.Count()", "no overload of 'Test.Square.Count' takes 0 arguments"},
      {"Test.Square.Bytes(1e30)", "bad argument #1 to 'Test.Square.Bytes' (number in range expected, got number)"},
      // 2^63 is one past the largest int64 (max() as a double rounds up to it).
      {"Test.Square.Same64(2^63)", "bad argument #1 to 'Test.Square.Same64' (number in range expected, got number)"},
  };
  for (const auto& [chunk, want] : cases) {
    LogCapture log;
    EXPECT_FALSE(state.DoString(chunk)) << chunk;
    // The text is searched rather than compared whole, because LastError also carries the
    // traceback.
    EXPECT_NE(state.LastError().find(want), std::string::npos) << chunk << "\n" << state.LastError();
    EXPECT_NE(state.LastError().find("stack traceback"), std::string::npos);
  }
}

TEST_F(BindingTest, CallbacksAreHeldUntilReleasedOrDisposed) {
  ASSERT_TRUE(state.DoString("calls = 0; function cb(a, b) calls = calls + a + #b; return 'ok' end"));
  LuaFunction cb = state.GetFunction("cb");
  ASSERT_TRUE(cb.Valid());
  // Adds 2 + #"abc" = 5 to calls. Call reports success, while Invoke converts the script's return
  // value.
  EXPECT_TRUE(cb.Call(2, "abc"));
  EXPECT_EQ(cb.Invoke<std::string>(1, std::string("x")), "ok");
  LuaFunction again = state.GetFunction("cb");
  EXPECT_TRUE(cb.RawEquals(again));
  EXPECT_FALSE(cb.RawEquals(LuaFunction()));
  {
    LogCapture log;
    EXPECT_FALSE(state.GetFunction("missing").Valid());
    EXPECT_TRUE(log.Contains("Lua function missing not exists"));
    EXPECT_FALSE(state.GetFunction("missing", false).Valid());
  }
  // cb and again are still alive here, so the handles must cope with their state going first, also
  // when they are destroyed at the end of the test.
  state.Dispose();
  EXPECT_FALSE(cb.Valid());
  EXPECT_FALSE(cb.Call(1, "a"));  // harmless after dispose
}

// A name can be taken once: the second t1 is refused, so 3 never reaches the list.
TEST_F(BindingTest, RegistrarsRunInOrderOnce) {
  // Static so that the lambdas can use it without a capture; it keeps its contents between runs,
  // hence the clear.
  static std::vector<int> order;
  order.clear();
  EXPECT_TRUE(AddLuaRegistrar("t1", [](LuaBinder&) { order.push_back(1); }));
  EXPECT_TRUE(AddLuaRegistrar("t2", [](LuaBinder&) { order.push_back(2); }));
  EXPECT_FALSE(AddLuaRegistrar("t1", [](LuaBinder&) { order.push_back(3); }));
  LuaBinder b(state.L());
  RunLuaRegistrars(b);
  RemoveLuaRegistrar("t1");
  RemoveLuaRegistrar("t2");
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace corvid

namespace corvid {
namespace {

// Ten frames of 0.05 s give ten "o" entries. "start" comes before the first frame, since
// coroutine.start runs the body at once up to its first wait. The two-frame step resumes between
// the first and second tick, the 0.1 s wait between the third and fourth.
TEST(LuaRuntimeTest, BeatsAndCoroutinesFollowTheFrames) {
  LuaState state;
  state.Start();
  ASSERT_TRUE(state.DoString(R"(
    log = {}
    local obj = {name = "o"}
    function obj.tick(self, dt) log[#log + 1] = self.name end
    UpdateBeat:Add(obj.tick, obj)
    coroutine.start(function()
      log[#log + 1] = "start"
      coroutine.step(2)
      log[#log + 1] = "after 2 frames"
      coroutine.wait(0.1)
      log[#log + 1] = "after 0.1 s"
      error("boom")
    end)
  )"));
  LuaFunction update = state.GetFunction("Update");
  LogCapture capture;
  for (int i = 0; i < 10; ++i) update.Call(0.05, 0.05);
  ASSERT_TRUE(state.DoString("result = table.concat(log, ',')"));
  lua_getglobal(state.L(), "result");
  EXPECT_STREQ(lua_tostring(state.L(), -1), "start,o,after 2 frames,o,o,after 0.1 s,o,o,o,o,o,o,o");
  lua_pop(state.L(), 1);
  // The coroutine's error is logged with its traceback; the beat went on.
  EXPECT_TRUE(capture.Contains("boom"));
  EXPECT_TRUE(capture.Contains("stack traceback"));
}

// The failing callback is added first, so n reaching 1 after a single update shows that the second
// one still ran.
TEST(LuaRuntimeTest, ScriptErrorsInABeatDoNotStopTheOthers) {
  LuaState state;
  state.Start();
  ASSERT_TRUE(state.DoString(R"(
    n = 0
    UpdateBeat:Add(function() error("first fails") end)
    UpdateBeat:Add(function() n = n + 1 end)
  )"));
  LogCapture capture;
  state.GetFunction("Update").Call(0.016, 0.016);
  lua_getglobal(state.L(), "n");
  EXPECT_EQ(lua_tonumber(state.L(), -1), 1);
  lua_pop(state.L(), 1);
  EXPECT_TRUE(capture.Contains("first fails"));
}

}  // namespace
}  // namespace corvid
