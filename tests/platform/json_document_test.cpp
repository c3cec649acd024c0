/*
 * Reads JSON text through JsonDocument and JsonView, and writes it with JsonWriter. Parse reports
 * bad text by throwing JsonParseError with a position, while TryParse answers with an empty
 * optional. The writer is checked both on calls made by hand and on a parsed root handed to Value,
 * which must come out as the text that went in.
 */
#include "platform/data/json_document.h"

#include <gtest/gtest.h>

namespace corvid {
namespace {

TEST(JsonDocument, KeepsMemberOrderAndNumberKinds) {
  auto doc = JsonDocument::Parse(R"({"b": 1, "a": 2.5, "big": 9007199254740993, "s": "x\u00e9"})");
  JsonView root = doc.Root();
  ASSERT_EQ(root.Size(), 4u);
  EXPECT_EQ(root.MemberName(0), "b");
  EXPECT_EQ(root.MemberName(1), "a");
  EXPECT_TRUE(root["b"].IsInt());
  EXPECT_FALSE(root["a"].IsInteger());
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so this passes only if the integer
  // was never routed through one.
  EXPECT_EQ(root["big"].GetInt64(), 9007199254740993LL);
  EXPECT_EQ(root["s"].GetString(), "x\xc3\xa9");
  EXPECT_FALSE(root["none"].Valid());
  EXPECT_THROW(root["s"].GetInt(), std::logic_error);
}

TEST(JsonDocument, ParseErrorNamesSourceLineAndColumn) {
  try {
    JsonDocument::Parse("{\n  \"a\": 1,\n  oops\n}", "settings.json");
    FAIL();
  } catch (const JsonParseError& e) {
    EXPECT_EQ(e.line, 3);
    EXPECT_EQ(e.column, 3);
    EXPECT_NE(std::string(e.what()).find("settings.json: JSON parse error at line 3, column 3"),
              std::string::npos);
  }
  EXPECT_FALSE(JsonDocument::TryParse("[1,").has_value());
  // The explicit length of 5 keeps the NUL and the x in the text. Taken as a C string it would end
  // after "[1]" and parse.
  EXPECT_FALSE(JsonDocument::TryParse(std::string_view("[1]\0x", 5)).has_value());
}

TEST(JsonDocument, DeepNestingIsRefusedBeforeTheParserRecurses) {
  std::string ok(JsonDocument::kMaxDepth, '[');
  ok += std::string(JsonDocument::kMaxDepth, ']');
  EXPECT_TRUE(JsonDocument::TryParse(ok).has_value());
  std::string deep(1000000, '[');
  try {
    JsonDocument::Parse(deep, "deep.json");
    FAIL();
  } catch (const JsonParseError& e) {
    // Offsets count from 0 and columns from 1: with a limit of 1000, the first refused bracket is
    // at offset 1000 and column 1001.
    EXPECT_EQ(e.offset, static_cast<size_t>(JsonDocument::kMaxDepth));
    EXPECT_NE(std::string(e.what()).find("deep.json: JSON parse error at line 1, column 1001: arrays and objects nested deeper"),
              std::string::npos) << e.what();
  }
  // Brackets inside strings do not count.
  EXPECT_TRUE(JsonDocument::TryParse("[\"" + std::string(5000, '[') + "\\\"\"]").has_value());
}

TEST(JsonWriter, IndentedTextWithChosenLineEnds) {
  JsonWriter w({.indent = 4, .indent_char = ' ', .crlf = true});
  w.StartObject().Key("a").Int(1).Key("l").StartArray().Bool(true).EndArray().EndObject();
  EXPECT_EQ(w.Take(), "{\r\n    \"a\": 1,\r\n    \"l\": [\r\n        true\r\n    ]\r\n}");
  auto doc = JsonDocument::Parse(R"({"x":[1,2.5,"s",null]})");
  JsonWriter compact;
  compact.Value(doc.Root());
  EXPECT_EQ(compact.Take(), R"({"x":[1,2.5,"s",null]})");
}

}  // namespace
}  // namespace corvid
