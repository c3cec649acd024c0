// Numbers that the JSON library beneath the facade cannot read safely.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/data/json_document.h"

namespace corvid {
namespace {

TEST(JsonNumbersTest, LongNumbersBelowTheSmallestDoubleReadAsZero) {
  const char* cases[] = {
      "[1.23456789012345678901234E-340]",
      "[-0.000000000000000000001234567890123456789012E-330]",
      "[40444.44444400000000444444444444440000044444444444444444400000004004E-0344]",
      "[0.0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
      "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
      "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
      "0000000000000000000000000000000000000000572445493]",  // nine digits are enough
  };
  const std::string zeros(400, '0');
  // The first two are plain zeros written at length. The third only looks tiny: its exponent of
  // 400 cancels the 400 zeros and leaves 0.123456789, so a long run of zeros alone must not decide
  // the outcome.
  for (const std::string& text : {"[0." + zeros + "]", "[-0." + zeros + "e5]", "[0." + zeros + "123456789e400]"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(JsonDocument::TryParse(text).has_value());
  }
  EXPECT_FALSE(JsonDocument::TryParse("[00." + zeros + "]").has_value());  // still malformed
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    JsonDocument d = JsonDocument::Parse(text);
    ASSERT_TRUE(d.Root()[size_t{0}].IsNumber());
    EXPECT_EQ(d.Root()[size_t{0}].GetDouble(), 0.0);
  }
  // The loop above cannot see a lost sign, because -0.0 == 0.0 holds; signbit tells the two apart.
  EXPECT_TRUE(std::signbit(JsonDocument::Parse("[-1.23456789012345678901234E-340]").Root()[size_t{0}].GetDouble()));
  // Everything else keeps its value and its error positions.
  EXPECT_DOUBLE_EQ(JsonDocument::Parse("[1.2345678901234567890123E-300]").Root()[size_t{0}].GetDouble(),
                   1.2345678901234567890123E-300);
  // The same digits inside a string are text and must come back unchanged.
  EXPECT_EQ(JsonDocument::Parse(R"({"s": "1.23456789012345678901234E-340"})").Root()["s"].GetString(),
            "1.23456789012345678901234E-340");
  try {
    JsonDocument::Parse("[1.23456789012345678901234E-340, x]");
    ADD_FAILURE() << "no error";
  } catch (const JsonParseError& e) {
    // The number takes columns 2 to 31, the comma 32 and the space 33, so x is at 34. The column
    // refers to the text as the caller passed it, whatever was done to read the long number.
    EXPECT_EQ(e.column, 34);
  }
}

}  // namespace
}  // namespace corvid
