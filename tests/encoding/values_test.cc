/*
 * Checks the conversions between values and text in both directions: to_text must give exact
 * strings, and from_text must overwrite a variable the caller already holds. The tables for
 * integers and truth values overlap on purpose, since a truth value is read by the same
 * leading-number rule.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "util/encoding.h"

namespace {

using Encoding::from_text;
using Encoding::to_text;

TEST(ValueTextTest, IntegersAndTruthValuesAreWrittenAsDecimal) {
  EXPECT_EQ(to_text(0), "0");
  EXPECT_EQ(to_text(-3), "-3");
  EXPECT_EQ(to_text(INT_MAX), "2147483647");
  EXPECT_EQ(to_text(INT_MIN), "-2147483648");
  EXPECT_EQ(to_text(true), "1");
  EXPECT_EQ(to_text(false), "0");
  EXPECT_EQ(to_text(std::string("a;{b}")), "a;{b}");
  EXPECT_EQ(to_text("abc"), "abc") << "a literal must not be taken as a truth value";
}

TEST(ValueTextTest, IntegerIsTheLeadingDecimalNumber) {
  struct Case {
    std::string text;
    int expected;
  };
  // At most one sign is accepted and it must touch the digits, so "+-3" and "- 3" give 0. Reading
  // stops at the first non-digit, including an embedded null: '5', '\0', '9' gives 5.
  const Case cases[] = {
      {" 7x", 7},
      {"-3", -3},
      {"x7", 0},
      {"", 0},
      {"+0", 0},
      {"+12", 12},
      {"+-3", 0},
      {"- 3", 0},
      {"\t\n\v\f\r 42", 42},
      {"007", 7},
      {std::string{'5', '\0', '9'}, 5},
      {"2147483647", INT_MAX},
      {"-2147483648", INT_MIN},
      // Beyond the range: saturated, never wrapped.
      {"2147483648", INT_MAX},
      {"-2147483649", INT_MIN},
      {"99999999999999999999999999", INT_MAX},
      {"-99999999999999999999999999", INT_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\"");
    // No case expects 99, so a from_text that left its target untouched would fail, even where 0
    // is expected.
    int value = 99;
    from_text(c.text, value);
    EXPECT_EQ(value, c.expected);
  }
}

TEST(ValueTextTest, TruthValueIsWhetherTheIntegerIsNotZero) {
  struct Case {
    std::string text;
    bool expected;
  };
  const Case cases[] = {
      {"1", true},
      {"2", true},
      {"-1", true},
      {" 7x", true},
      {"0", false},
      {"", false},
      {"+0", false},
      {"yes", false},
      {"true", false},
      // 2^32 would wrap to 0 in a 32-bit integer.
      {"4294967296", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\"");
    // Starting from the opposite value makes an unwritten target fail.
    bool value = !c.expected;
    from_text(c.text, value);
    EXPECT_EQ(value, c.expected);
  }
}

TEST(ValueTextTest, TextReplacesTheTargetWhole) {
  std::string value = "old contents";
  from_text("new", value);
  EXPECT_EQ(value, "new");
  from_text("", value);
  EXPECT_EQ(value, "");
}

}  // namespace
