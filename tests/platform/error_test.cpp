/*
 * Checks how errors travel as values and as exceptions: helpers return a Result or Status that
 * holds either success or a message, and a malformed JSON text throws an Error that names the file
 * and line.
 */
#include "platform/data/error.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/data/json_document.h"

namespace corvid {
namespace {

Result<int> Half(int n) {
  // Any non-zero remainder counts, so negative odd numbers fail as well.
  if (n % 2) return Result<int>::Fail(std::to_string(n) + " is odd");
  return n / 2;
}

Status Check(bool good) { return good ? Status() : Status::Fail("not good"); }

Result<std::unique_ptr<int>> Owned(bool good) {
  // The failed Status converts into the Result, so the message "gone" need not be wrapped again.
  if (!good) return Status::Fail("gone");
  return std::make_unique<int>(7);
}

TEST(ErrorTest, ResultAndStatusReadAsOptionalAndBool) {
  auto half = Half(8);
  ASSERT_TRUE(half);
  EXPECT_EQ(*half, 4);
  EXPECT_EQ(half.error(), "");
  auto odd = Half(3);
  EXPECT_FALSE(odd);
  EXPECT_EQ(odd.error(), "3 is odd");
  EXPECT_EQ(odd.value_or(-1), -1);
  // ToOptional is called on an rvalue; a failure becomes nullopt and its message is dropped.
  EXPECT_EQ(std::move(odd).ToOptional(), std::nullopt);

  EXPECT_TRUE(Check(true));
  EXPECT_EQ(Check(true).error(), "");
  EXPECT_FALSE(Check(false));
  EXPECT_EQ(Check(false).error(), "not good");
  // A failed status passes on as a failed result of any type.
  Result<std::string> passed = Check(false);
  EXPECT_EQ(passed.error(), "not good");
  // A value that only moves (an opened file, an archive) is taken out whole.
  const auto taken = Owned(true).value_or(nullptr);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(*taken, 7);
  EXPECT_EQ(Owned(false).value_or(nullptr), nullptr);
}

TEST(ErrorTest, ParseErrorsCarryTheirPlaceInTheBase) {
  try {
    JsonDocument::Parse("{\n  \"a\": 1,\n  oops\n}", "settings.json");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.Where().file, "settings.json");
    EXPECT_EQ(e.Where().line, 3);
    EXPECT_GT(e.Where().column, 0);
    EXPECT_NE(std::string(e.what()), "");
  }
}

}  // namespace
}  // namespace corvid
