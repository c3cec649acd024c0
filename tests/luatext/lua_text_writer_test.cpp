/*
 * Pins the exact text that LuaTextWriter produces, down to line ends, trailing commas and number
 * format. Values go in as DynamicValue or as typed C++ data, and the writer appends their text to
 * one buffer that it keeps between calls. The expected strings matter to the reader too, since it
 * has to parse this form back.
 */
#include "formats/luatext/lua_text_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "luatext/records.h"

namespace corvid {
namespace {

using testing::Element;
using testing::Hero;

// Uses a new writer for each value, because a reused one would return the earlier text as well.
std::string Text(const DynamicValue& v) { return LuaTextWriter().Write(v); }

// Entries keep the order of the list, which the expected texts depend on. Insert refuses a key
// that is already present, so the first of two equal keys would win.
DynamicValue Map(std::initializer_list<std::pair<DynamicValue, DynamicValue>> entries) {
  DynamicValue m = DynamicValue::MakeMap();
  for (const auto& [k, v] : entries) m.Insert(k, v);
  return m;
}

// Each entry ends with a comma and CR LF, nested tables included, but the outermost closing brace
// has nothing after it. An empty table still takes two lines, whether it is a map or an array.
TEST(LuaTextWriter, TablesIndentTwoSpacesAndEndLinesWithCrLf) {
  DynamicValue list = DynamicValue::MakeList();
  for (int i = 1; i <= 3; ++i) list.Push(i);
  EXPECT_EQ(Text(list), "{\r\n  1,\r\n  2,\r\n  3,\r\n}");
  EXPECT_EQ(Text(Map({{"k", Map({{"a", 1}})}})), "{\r\n  [\"k\"] = {\r\n    [\"a\"] = 1,\r\n  },\r\n}");
  EXPECT_EQ(Text(DynamicValue::MakeMap()), "{\r\n}");
  EXPECT_EQ(Text(DynamicValue::MakeArray()), "{\r\n}");
  // Number keys are written in brackets too, never as bare names.
  EXPECT_EQ(Text(Map({{1, true}, {2.5, false}})), "{\r\n  [1] = true,\r\n  [2.5] = false,\r\n}");
}

// Integers are tried at the limits of their widths, where a detour through a narrower or floating
// type would show. The lowest 64-bit value is built by subtraction, since its magnitude does not
// fit a signed literal.
TEST(LuaTextWriter, Scalars) {
  struct Case {
    DynamicValue value;
    const char* text;
  } cases[] = {
      {DynamicValue(), "nil"},
      {true, "true"},
      {int8_t{-128}, "-128"},
      {uint8_t{255}, "255"},
      {int16_t{-32768}, "-32768"},
      {uint16_t{65535}, "65535"},
      {int32_t{-7}, "-7"},
      {uint32_t{4294967295u}, "4294967295"},
      {int64_t{-9223372036854775807LL - 1}, "-9223372036854775808"},
      {uint64_t{18446744073709551615ull}, "18446744073709551615"},
      {"say \"hi\"\nbye", "\"say \"hi\"\nbye\""},  // unescaped, as the format has no escapes
      {DynamicValue::MakeEnum(TypeOf<Element>(), 1), "Element.Water"},
      // An enum nested in a class is written with its own name only.
      {DynamicValue::MakeEnum(TypeOf<Hero::Rank>(), 1), "Rank.High"},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(c.value), c.text);
}

// Doubles keep up to 15 significant digits and floats up to 7. A number with more digits before
// the point than that switches to an exponent: 123456789012345 stays plain while 1e15 does not,
// and the float 12345678 becomes 1.234568E+07. Small numbers switch below 0.0001. The exponent
// carries a sign and at least two digits.
TEST(LuaTextWriter, RealNumbersInTheGeneralForm) {
  struct Case {
    double value;
    bool single;
    const char* text;
  } cases[] = {
      {1, false, "1"},
      {2.5, false, "2.5"},
      {-0.125, false, "-0.125"},
      {0.1 + 0.2, false, "0.3"},  // rounded to 15 significant digits
      {1.0 / 3, false, "0.333333333333333"},
      {123456789012345, false, "123456789012345"},
      {1e15, false, "1E+15"},
      {1e20, false, "1E+20"},
      {1.5e20, false, "1.5E+20"},
      {0.0001, false, "0.0001"},
      {0.00001, false, "1E-05"},
      {1.25e-7, false, "1.25E-07"},
      {1e100, false, "1E+100"},
      {0, false, "0"},
      {std::nan(""), false, "NaN"},
      {-std::numeric_limits<double>::infinity(), false, "-Infinity"},
      {1, true, "1"},
      {2.5, true, "2.5"},
      {0.1, true, "0.1"},
      {1.0 / 3, true, "0.3333333"},
      {1234567, true, "1234567"},
      {15000000, true, "1.5E+07"},
      {12345678, true, "1.234568E+07"},
      {0.00001, true, "1E-05"},
      {-3, true, "-3"},
  };
  for (const auto& c : cases) {
    std::string out;
    // The table holds doubles, so 0.1 and 1.0 / 3 are narrowed to float only here, before they are
    // formatted.
    if (c.single) LuaTextWriter::AppendReal32(out, static_cast<float>(c.value));
    else LuaTextWriter::AppendReal64(out, c.value);
    EXPECT_EQ(out, c.text) << c.value << (c.single ? " single" : " double");
  }
}

// Some types are not written as they were constructed. Bounds with centre (1, 1, 1) and size (2,
// 4, 6) appears as its minimum (0, -1, -2) and maximum (2, 3, 4). Ray directions appear at length
// one, so (0, 0, 2) gives 0, 0, 1.
TEST(LuaTextWriter, EngineValueTypesInConstructorForm) {
  struct Case {
    DynamicValue value;
    const char* text;
  } cases[] = {
      {DynamicValue::From(Vector3(1, 2.5f, -3)), "Vector3(1, 2.5, -3)"},
      {DynamicValue::From(Color32(255, 0, 0, 255)), "Color32(255, 0, 0, 255)"},
      {DynamicValue::From(Color(1, 0.5f, 0, 1)), "Color(1, 0.5, 0, 1)"},
      {DynamicValue::From(Vector2(0.1f, 7)), "Vector2(0.1, 7)"},
      {DynamicValue::From(Vector4(1, 2, 3, 4)), "Vector4(1, 2, 3, 4)"},
      {DynamicValue::From(Quaternion(0, 0, 0, 1)), "Quaternion(0, 0, 0, 1)"},
      {DynamicValue::From(Rect(1, 2, 30, 40)), "Rect(1, 2, 30, 40)"},
      {DynamicValue::From(Bounds(Vector3(1, 1, 1), Vector3(2, 4, 6))), "Bounds(0, -1, -2, 2, 3, 4)"},
      {DynamicValue::From(Plane(Vector3(0, 1, 0), 5.0f)), "Plane(0, 1, 0, 5)"},
      {DynamicValue::From(Ray(Vector3(1, 2, 3), Vector3(0, 0, 2))), "Ray(1, 2, 3, 0, 0, 1)"},
      {DynamicValue::From(Ray2D(Vector2(1, 2), Vector2(0, 3))), "Ray2D(1, 2, 0, 1)"},
      {DynamicValue::From(Matrix4x4::identity), "Matrix4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)"},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(c.value), c.text);

  // A default matrix is all zeros, so the place of the single 7 reveals the element order.
  Matrix4x4 m;
  m(0, 3) = 7;  // row 0, column 3 comes fourth: row by row
  EXPECT_EQ(Text(DynamicValue::From(m)), "Matrix4(0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)");
}

// The inherited hp and name come before the fields of Hero itself. Fields left at their defaults,
// such as rank and weights, are written too, while the non-public secret and the static count do
// not appear.
TEST(LuaTextWriter, RecordsWritePublicInstanceFieldsInDeclarationOrder) {
  Hero hero;
  hero.hp = 10;
  hero.name = "x";
  hero.position = Vector3(1, 2, 3);
  hero.element = Element::Earth;
  hero.levels = {1, 2};
  hero.stats = {{"atk", 5}};
  const char* expected =
      "{\r\n"
      "  [\"hp\"] = 10,\r\n"
      "  [\"name\"] = \"x\",\r\n"
      "  [\"position\"] = Vector3(1, 2, 3),\r\n"
      "  [\"element\"] = Element.Earth,\r\n"
      "  [\"rank\"] = Rank.Low,\r\n"
      "  [\"levels\"] = {\r\n"
      "    1,\r\n"
      "    2,\r\n"
      "  },\r\n"
      "  [\"weights\"] = {\r\n"
      "  },\r\n"
      "  [\"stats\"] = {\r\n"
      "    [\"atk\"] = 5,\r\n"
      "  },\r\n"
      "}";
  // Typed C++ data and its boxed form give the same text.
  EXPECT_EQ(LuaTextWriter().Write(hero), expected);
  EXPECT_EQ(Text(DynamicValue::From(hero)), expected);
}

TEST(LuaTextWriter, WriteAppendsToTheBuffer) {
  LuaTextWriter writer;
  writer.Write(DynamicValue(1));
  // Write returns the whole buffer and puts no separator between values, hence the 1 directly
  // before the quoted string.
  EXPECT_EQ(writer.Write(DynamicValue("a")), "1\"a\"");
  writer.WriteChar('c');
  EXPECT_EQ(writer.Text(), "1\"a\"'c'");
}

}  // namespace
}  // namespace corvid
