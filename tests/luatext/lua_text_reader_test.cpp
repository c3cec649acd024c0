/*
 * Checks that text in Lua table form turns into dynamic values or C++ types, and that saved values
 * read back unchanged. Small helpers build a new reader for each text: one reads without a target
 * type, one converts to a C++ type, and one returns the message of the error thrown. A target type
 * decides how numbers, empty tables and keys are converted; without one the text alone decides.
 * Some faults are only logged and the read goes on, so the tests that meet them capture the log,
 * while others end the read with an exception that names the line.
 */
#include "formats/luatext/lua_text_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/luatext/lua_file.h"
#include "luatext/records.h"
#include "platform/core/log.h"

namespace corvid {
namespace {

using testing::Element;
using testing::Hero;
using testing::Unit;

// With no target type, numbers inside a table come back as doubles. A bare number or boolean
// outside a table is an error, as the error cases below show.
DynamicValue ReadUntyped(std::string_view text) { return LuaTextReader(text).Read(); }

// T is the target type of the read. Text that yields another type, such as a Vector3 where a Unit
// is wanted, throws LuaTextError.
template <class T>
T ReadAs(std::string_view text) {
  return LuaTextReader(text).Read<T>();
}

// The message of the LuaTextError that reading `text` as `type` throws.
std::string ReadError(std::string_view text, const TypeInfo* type = nullptr) {
  // Only LuaTextError becomes text. An exception of another type leaves the helper and fails the
  // test that called it.
  try {
    LuaTextReader(text).Read(type);
  } catch (const LuaTextError& e) {
    return e.what();
  }
  // Reached when the read succeeds, so an error that fails to appear shows up as a wrong message.
  return "(no error)";
}

TEST(LuaTextReader, UntypedReadsBuildMapsArraysDoublesAndStrings) {
  // Each entry ends with a comma, the last one too; a later test shows what leaving it out costs.
  DynamicValue list = ReadUntyped("{ 1, 2, }");
  ASSERT_TRUE(list.IsArray());
  ASSERT_EQ(list.Size(), 2u);
  EXPECT_TRUE(list[0].Is<double>());
  EXPECT_EQ(list[1].As<double>(), 2);

  DynamicValue map = ReadUntyped("{ [\"a\"] = 1, [2] = { \"x\", true, nil, }, }");
  ASSERT_TRUE(map.IsMap());
  EXPECT_EQ(map.Find("a")->As<double>(), 1);
  // The key [2] was read as a double, and keys compare by kind as well as value, so an Int32 2
  // would not find this entry.
  const DynamicValue* inner = map.Find(DynamicValue(2.0));
  ASSERT_TRUE(inner);
  EXPECT_EQ((*inner)[0].AsString(), "x");
  EXPECT_EQ((*inner)[1].As<bool>(), true);
  EXPECT_TRUE((*inner)[2].IsNone());  // none is appended too

  // An empty table does not tell whether it is a list or a map. Without a target type it becomes a
  // map.
  EXPECT_TRUE(ReadUntyped("{}").IsMap());
  EXPECT_EQ(ReadUntyped("{}").Size(), 0u);
  EXPECT_EQ(ReadUntyped("{ [nil] = 1, }").Size(), 0u);  // the entry is skipped
  EXPECT_EQ(ReadUntyped("[[text]]").AsString(), "text");
}

TEST(LuaTextReader, TypedReadsConvertNumbers) {
  // Fractions are rounded to the nearest integer, not cut off: 2.6 gives 3.
  EXPECT_EQ(ReadAs<std::vector<int>>("{ 1, 2.6, }"), (std::vector<int>{1, 3}));
  // Halves go to the even integer.
  EXPECT_EQ(ReadAs<std::vector<int>>("{ 0.5, 1.5, 2.5, -2.5, }"), (std::vector<int>{0, 2, 2, -2}));
  // Both ends of the Byte range are accepted; 300 is refused in the error cases.
  EXPECT_EQ(ReadAs<std::vector<uint8_t>>("{ 0, 255, }"), (std::vector<uint8_t>{0, 255}));
  EXPECT_EQ(ReadAs<std::vector<int64_t>>("{ -2147483648, }"), (std::vector<int64_t>{-2147483648LL}));
  EXPECT_EQ(ReadAs<std::vector<bool>>("{ true, 0, 2, }"), (std::vector<bool>{true, false, true}));
  // Booleans fill number elements as 1 and 0, and nil gives the default of the element type, here
  // 0.
  EXPECT_EQ(ReadAs<std::vector<int>>("{ true, false, nil, }"), (std::vector<int>{1, 0, 0}));
  // An empty table is a new default value of the element type.
  EXPECT_EQ(ReadAs<std::vector<float>>("{ {}, 1, }"), (std::vector<float>{0, 1}));
  // The default of an enum is its zero value, which for Element is Fire.
  EXPECT_EQ(ReadAs<std::vector<Element>>("{ {}, }"), (std::vector<Element>{Element::Fire}));

  DynamicValue weights = LuaTextReader("{ 0.1, 2, }").Read(TypeOf<List<float>>());
  ASSERT_TRUE(weights.IsList());
  EXPECT_TRUE(weights[0].Is<float>());
  // The number is narrowed to the nearest float when it is stored, so it is compared with 0.1f;
  // the double 0.1 is a different value.
  EXPECT_EQ(weights[0].As<float>(), 0.1f);

  // The elements hold exactly the element type of the target. Is does not convert, so a stored
  // Int32 would fail the Int16 check.
  DynamicValue array = LuaTextReader("{ 1, }").Read(TypeOf<std::vector<int16_t>>());
  EXPECT_TRUE(array.IsArray());
  EXPECT_TRUE(array[0].Is<int16_t>());
  // Here the target type settles what an empty table is: an array, where the untyped read gives a
  // map.
  EXPECT_TRUE(LuaTextReader("{}").Read(TypeOf<std::vector<int>>()).IsArray());

  auto stats = ReadAs<std::map<std::string, double>>("{ [\"atk\"] = 1.5, [\"def\"] = 2, }");
  EXPECT_EQ(stats, (std::map<std::string, double>{{"atk", 1.5}, {"def", 2}}));
  // The key is converted like a value, so the number 7 becomes the int key of the map.
  auto by_id = ReadAs<std::map<int, std::string>>("{ [7] = \"seven\", }");
  EXPECT_EQ(by_id.at(7), "seven");
}

TEST(LuaTextReader, ClassEntriesFillPublicFields) {
  Unit unit = ReadAs<Unit>("{ [\"hp\"] = 10, [\"name\"] = \"x\", }");
  EXPECT_EQ(unit.hp, 10);
  EXPECT_EQ(unit.name, "x");

  // The name field belongs to the base Unit, so one table fills inherited fields and those of Hero
  // itself.
  Hero hero = ReadAs<Hero>(
      "{ [\"name\"] = \"h\", [\"position\"] = Vector3(1, 2, 3), [\"element\"] = Element.Water,"
      " [\"rank\"] = Rank.High, [\"levels\"] = { 4, 5, }, [\"count\"] = 3, }");
  EXPECT_EQ(hero.hp, 0);  // not mentioned: keeps its initial value
  EXPECT_EQ(hero.position, Vector3(1, 2, 3));
  EXPECT_EQ(hero.element, Element::Water);
  EXPECT_EQ(hero.rank, Hero::Rank::High);
  EXPECT_EQ(hero.levels, (std::vector<int>{4, 5}));
  EXPECT_EQ(Hero::count, 3);  // public static fields are found too
  // The static outlives this test, so it goes back to 0 for the tests that run after it.
  Hero::count = 0;
}

TEST(LuaTextReader, ErrorsThatEndTheRead) {
  struct Case {
    const char* text;
    const TypeInfo* type;
    const char* message;
  } cases[] = {
      {"{ 1, ", nullptr, "The text ends inside a table in line 1"},
      {"{ 1,\n 2,\n", nullptr, "The text ends inside a table in line 3"},
      {"{ [\"a\"] = 1, [\"a\"] = 2, }", nullptr, "Duplicate key a in line 1"},
      {"{ ) }", nullptr, "A table entry cannot start with TK_BRACKET_RIGHT in line 1"},
      {"{ = }", nullptr, "A table entry cannot start with TK_ASSIGN in line 1"},
      {"5", nullptr, "A number needs a target type (read the text with one) in line 1"},
      {"true", nullptr, "A boolean needs a target type (read the text with one) in line 1"},
      {"{ 300, }", TypeOf<std::vector<uint8_t>>(), "Number 300 is outside the range of Byte in line 1"},
      {"{ -1, }", TypeOf<std::vector<uint32_t>>(), "Number -1 is outside the range of UInt32 in line 1"},
      {"{ 2147483647.5, }", TypeOf<std::vector<int32_t>>(), "Number 2147483647.5 is outside the range of Int32 in line 1"},
      {"Color32(256, 0, 0, 0)", nullptr, "Number 256 is outside the range of Byte in line 1"},
      {"{ [\"mana\"] = 1, }", TypeOf<Unit>(), "Unit has no public field \"mana\" in line 1"},
      {"{ [\"secret\"] = 1, }", TypeOf<Hero>(), "Hero has no public field \"secret\" in line 1"},
      {"{ [\"hp\"] = \"ten\", }", TypeOf<Unit>(), "Cannot store String in the field hp (Int32) of Unit in line 1"},
      {"{ \"a\", }", TypeOf<std::vector<int>>(), "Cannot store String in a Int32[] in line 1"},
      {"{ [\"element\"] = Element.Air, }", TypeOf<Hero>(), "Element has no value Air in line 1"},
      {"{ 1, }", TypeOf<int>(), "Cannot read a table as Int32 in line 1"},
      {"{}", TypeOf<std::string>(), "Cannot read a table as String in line 1"},
      {"Vector3(1, \"2\", 3)", nullptr, "Vector3 takes numbers, not String in line 1"},
  };
  LogCapture log;
  // Every row is checked by this one line, so the text is added to the failure output to tell
  // which row failed.
  for (const auto& c : cases) EXPECT_EQ(ReadError(c.text, c.type), c.message) << c.text;
  EXPECT_THROW(ReadAs<Unit>("Vector3(1, 2, 3)"), LuaTextError);  // a result of another type
}

TEST(LuaTextReader, ConstructorShortOfValuesWritesTwoLinesThenFails) {
  LogCapture log;
  EXPECT_EQ(ReadError("Vector3(1, 2)"), "Vector3 needs 3 values in line 1");
  // The bracket is reported twice, first where a comma should follow the 2 and then where the
  // third value should start. Only after that does the read throw.
  EXPECT_EQ(log.Texts(LogLevel::Error),
            (std::vector<std::string>{"Expected token TK_COMMA, got TK_BRACKET_RIGHT in line 1",
                                      "Unexpected token(TK_BRACKET_RIGHT) found in line 1"}));
}

TEST(LuaTextReader, MissingTrailingCommaCostsOneErrorLine) {
  LogCapture log;
  // The closing brace stands where a comma is expected. That is logged, but the table still ends
  // there with both entries kept, and nothing is thrown.
  DynamicValue list = ReadUntyped("{ 1, 2 }");
  ASSERT_EQ(list.Size(), 2u);
  EXPECT_EQ(list[1].As<double>(), 2);
  EXPECT_EQ(log.Texts(LogLevel::Error),
            std::vector<std::string>{"Expected token TK_COMMA, got TK_BRACE_CLOSE in line 1"});
}

TEST(LuaTextReader, ConstructorsBuildTheEngineValueTypes) {
  EXPECT_EQ(ReadAs<Vector3>("Vector3(1, 2, 3)"), Vector3(1, 2, 3));
  // Any target type: the constructor decides.
  EXPECT_EQ(LuaTextReader("Vector3(1, 2, 3)").Read(TypeOf<DynamicValue>()).AsRecord<Vector3>(), Vector3(1, 2, 3));
  EXPECT_EQ(ReadAs<Color32>("Color32(255, 0, 0, 255)"), Color32(255, 0, 0, 255));
  EXPECT_EQ(ReadAs<Quaternion>("Quaternion(0, 0, 0, 1)"), Quaternion(0, 0, 0, 1));
  EXPECT_EQ(ReadAs<Rect>("Rect(1, 2, 3, 4)"), Rect(1, 2, 3, 4));
  Matrix4x4 m = ReadAs<Matrix4x4>("Matrix4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16)");
  // The values run row by row: m(0, 3) is the fourth, 4, and m(3, 0) the thirteenth, 13. Reading
  // by columns would swap these two.
  EXPECT_EQ(m(0, 3), 4);
  EXPECT_EQ(m(3, 0), 13);
  // A bounding box reads back as the minimum and maximum the writer wrote.
  Bounds b = ReadAs<Bounds>("Bounds(0, -1, -2, 2, 3, 4)");
  // The corners are (0, -1, -2) and (2, 3, 4), so the center is halfway at (1, 1, 1) and the size
  // is their difference, (2, 4, 6).
  EXPECT_EQ(b.center, Vector3(1, 1, 1));
  EXPECT_EQ(b.size(), Vector3(2, 4, 6));
}

TEST(LuaTextReader, EveryConstructorRoundTrips) {
  // Some values, such as 0.1f, are not exact decimal fractions, so the text must carry enough
  // digits to give the same float again.
  const DynamicValue values[] = {
      DynamicValue::From(Color(1, 0.5f, 0.25f, 1)),
      DynamicValue::From(Color32(1, 2, 3, 4)),
      DynamicValue::From(Rect(1, 2, 3, 4)),
      DynamicValue::From(Bounds(Vector3(1, 2, 3), Vector3(4, 6, 8))),
      DynamicValue::From(Plane(Vector3(0, 0, 1), 2.5f)),
      DynamicValue::From(Ray(Vector3(1, 2, 3), Vector3(0, 1, 0))),
      DynamicValue::From(Ray2D(Vector2(1, 2), Vector2(1, 0))),
      DynamicValue::From(Vector2(1.5f, -2)),
      DynamicValue::From(Vector3(0.1f, 0.2f, 0.3f)),
      DynamicValue::From(Vector4(1, 2, 3, 4)),
      DynamicValue::From(Quaternion(0.5f, 0.5f, 0.5f, 0.5f)),
      DynamicValue::From(Matrix4x4::identity),
  };
  for (const DynamicValue& v : values) {
    std::string text = LuaTextWriter().Write(v);
    DynamicValue back = LuaTextReader(text).Read();
    // This works because value-type records compare by content. Two separately built records of
    // another kind, such as Unit, would count as different.
    EXPECT_EQ(back, v) << text;
    EXPECT_EQ(LuaTextWriter().Write(back), text);
  }
}

TEST(LuaTextReader, EnumValuesAndObjectCalls) {
  // Names in the text can be resolved without a target type only for types that the registry
  // knows, so this comes before the reads.
  RegisterTypes<Element, Hero>();
  // A registered enum resolves by its simple name, without a target type too.
  DynamicValue water = LuaTextReader("{ Element.Water, }").Read();
  EXPECT_EQ(water[0].EnumType(), TypeOf<Element>());
  EXPECT_EQ(water[0].EnumName(), "Water");
  // An unknown enum type gives the pair of names as text.
  EXPECT_EQ(LuaTextReader("{ Mood.Happy, }").Read()[0].AsString(), "Mood.Happy");
  // create_object gives a new instance of a registered record, else the class name.
  DynamicValue hero = LuaTextReader("{ create_object(\"Game.Hero\"), create_object(\"Nobody\",), }").Read();
  // The call uses the full name Game.Hero, while enum values above use the simple type name. A
  // comma before the closing bracket, as in the second call, does not stop the read.
  EXPECT_EQ(hero[0].RecordType(), TypeOf<Hero>());
  EXPECT_EQ(hero[1].AsString(), "Nobody");
}

TEST(LuaTextReader, DeepNestingIsAnErrorNotACrash) {
  // The depth limit has to end the read early, before 100000 nested levels could use up the stack.
  std::string deep(100000, '{');
  EXPECT_EQ(ReadError(deep), "Values nested deeper than 256 levels in line 1");
  std::string calls;
  // Nested constructor calls count towards the same limit as nested tables.
  for (int i = 0; i < 100000; ++i) calls += "Vector2(";
  LogCapture log;
  EXPECT_EQ(ReadError(calls), "Values nested deeper than 256 levels in line 1");
  // At 200 levels the text stays under the limit of 256. The inner tables have no comma after
  // them, a slip that does not end a read.
  std::string fine = std::string(200, '{') + std::string(200, '}');
  LogCapture quiet;
  EXPECT_NO_THROW(LuaTextReader(fine).Read());
}

TEST(LuaTextReader, StringKeysCanBeRequired) {
  LuaTextReader reader("{\n  [\"a\"] = 1,\n  [2] = 3,\n}");
  // Must be set before the read. Without it the key 2 would be accepted as a double key, as in the
  // untyped test.
  reader.RequireStringKeys(true);
  try {
    reader.Read();
    FAIL();
  } catch (const LuaTextError& e) {
    EXPECT_EQ(e.line, 3);
    EXPECT_STREQ(e.what(), "The mapping key 2 is not a string in line 3");
  }
}

TEST(LuaFile, SaveToAndRestoreFromRoundTripARecord) {
  Hero hero;
  hero.hp = 99;
  hero.name = "Lü Bu";
  hero.position = Vector3(1.5f, -2, 0.25f);
  hero.element = Element::Earth;
  hero.rank = Hero::Rank::High;
  // The list is deliberately unsorted, so the order of the elements has to survive. The field
  // secret keeps its initial 42 on both sides, since the reader refuses keys of non-public fields.
  hero.levels = {3, 1, 2};
  hero.weights = {0.5f, 0.75f};
  hero.stats = {{"atk", 12}, {"def", -4}};
  std::string text = LuaFile::SaveTo(hero);
  Hero back = LuaFile::RestoreFrom<Hero>(text);
  EXPECT_EQ(back, hero) << text;
  EXPECT_EQ(LuaFile::SaveTo(back), text);
}

TEST(LuaFile, UntypedRoundTripKeepsTheText) {
  // The comparison covers the exact layout: CRLF line ends, two spaces per level, an empty table
  // over two lines and no line end after the last brace. Numbers become doubles on the way, yet 1
  // must be written as 1 again.
  const char* text =
      "{\r\n  [\"list\"] = {\r\n    1,\r\n    2.5,\r\n    \"x\",\r\n    true,\r\n  },\r\n"
      "  [\"nested\"] = {\r\n    [\"v\"] = Vector3(1, 2, 3),\r\n    [\"e\"] = {\r\n    },\r\n  },\r\n}";
  EXPECT_EQ(LuaFile::SaveTo(LuaFile::RestoreFrom(text)), text);
}

}  // namespace
}  // namespace corvid
