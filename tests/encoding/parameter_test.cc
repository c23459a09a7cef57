/*
 * Fixes the encoding of a single Parameter and of a Parameters list, which nests the records of
 * its items in its own braces. Texts are encoded, decoded and compared field by field, including
 * those that do not come back as they were written. Bad input has two outcomes, which the tests
 * keep apart: a panic, checked in a death test by status, message and source file, and
 * std::out_of_range for an item too short to hold an ID.
 */
#include "Velkor/Parameter.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "fatal_stop.h"
#include "stop_sources.h"
#include "util/panic.h"

namespace {

using encoding_test::kEncodingSource;
using encoding_test::kParameterSource;
using test_support::fatal_stop;
using Texts = std::vector<std::string>;
using Velkor::Parameter;
using Velkor::Parameters;

Parameter make(const std::string& name, bool flag, const Texts& values) {
  Parameter parameter;
  parameter.name = name;
  parameter.flag = flag;
  parameter.values = values;
  return parameter;
}

// Uses EXPECT rather than ASSERT, so one failing field does not hide the others.
void expect_parameter(const Parameter& actual, const std::string& name, bool flag,
                      const Texts& values) {
  EXPECT_EQ(actual.name, name);
  EXPECT_EQ(actual.flag, flag);
  EXPECT_EQ(actual.values, values);
}

// Each PARM01 record holds name;flag;{values}, with the flag written as 1 or 0. Empty values still
// need their own braces, as in beta.
const char kWorkedExample[] = "PRMS01{PARM01{alpha;1;{1;2}};PARM01{beta;0;{}}}";

TEST(ParameterTest, WorkedExampleEncodesAndDecodesBack) {
  Parameters written;
  written.items = {make("alpha", true, {"1", "2"}), make("beta", false, {})};
  EXPECT_EQ(written.items[0].encode(), "PARM01{alpha;1;{1;2}}");
  EXPECT_EQ(written.encode(), kWorkedExample);

  Parameters read;
  read.decode(kWorkedExample);
  // ASSERT ends the test here on a wrong count, before the indexing below could run past the end.
  ASSERT_EQ(read.items.size(), 2u);
  expect_parameter(read.items[0], "alpha", true, {"1", "2"});
  expect_parameter(read.items[1], "beta", false, {});
}

TEST(ParameterTest, FreshParameterIsEmptyAndFalse) {
  expect_parameter(Parameter(), "", false, {});
  EXPECT_EQ(Parameter().encode(), "PARM01{;0;{}}");
}

TEST(ParameterTest, TextsWrittenAndReadBack) {
  struct Case {
    Parameter written;
    std::string text;
    Parameter read;
  };
  // Elements are written without escaping, so some values change on the way back. An empty text is
  // lost: {"", "a"} returns as {"a"}. The values "a{" and "}b" are written as "{a{;}b}", where the
  // semicolon sits at depth 1, so they return as the single value "a{;}b". A lone closing brace
  // survives in "x}" because it is the last byte of its list.
  const Case cases[] = {
      {make("n", false, {"a", "b"}), "PARM01{n;0;{a;b}}", make("n", false, {"a", "b"})},
      {make("n", false, {"", "a"}), "PARM01{n;0;{;a}}", make("n", false, {"a"})},
      {make("n", false, {"{a;b}"}), "PARM01{n;0;{{a;b}}}", make("n", false, {"{a;b}"})},
      {make("n", false, {"x}"}), "PARM01{n;0;{x}}}", make("n", false, {"x}"})},
      {make("n", false, {"a{", "}b"}), "PARM01{n;0;{a{;}b}}", make("n", false, {"a{;}b"})},
      {make("", true, {}), "PARM01{;1;{}}", make("", true, {})},
      {make("{x}", true, {}), "PARM01{{x};1;{}}", make("{x}", true, {})},
      {make("n", true, {"\n"}), "PARM01{n;1;{\n}}", make("n", true, {"\n"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text " + c.text);
    EXPECT_EQ(c.written.encode(), c.text);
    Parameter read;
    read.decode(c.text);
    expect_parameter(read, c.read.name, c.read.flag, c.read.values);
  }
}

TEST(ParameterTest, ForeignFlagTextsAreReadAsIntegers) {
  // The leading integer decides and nonzero means true: " 7x" reads as 7 despite the space and the
  // trailing letter. Text without digits, such as "" or "yes", reads as false.
  const std::pair<const char*, bool> cases[] = {
      {"PARM01{n;2;{}}", true}, {"PARM01{n;-1;{}}", true},  {"PARM01{n; 7x;{}}", true},
      {"PARM01{n;;{}}", false}, {"PARM01{n;+0;{}}", false}, {"PARM01{n;yes;{}}", false},
  };
  for (const auto& [text, flag] : cases) {
    SCOPED_TRACE(text);
    Parameter read;
    // Starting from the opposite value makes the test fail if decode leaves the flag untouched.
    read.flag = !flag;
    read.decode(text);
    EXPECT_EQ(read.flag, flag);
  }
}

TEST(ParameterTest, DecodeReplacesNameAndFlagButAppendsValues) {
  Parameter parameter = make("old", true, {"v"});
  // The old value "v" stays in front of "w", so a caller that reuses a Parameter must clear its
  // values first.
  parameter.decode("PARM01{n;0;{w}}");
  expect_parameter(parameter, "n", false, {"v", "w"});
}

TEST(ParameterTest, BodyEndsAtItsFirstNul) {
  Parameter parameter;
  // The explicit length carries the bytes after the embedded NUL into the string; building it from
  // the literal alone would stop there and test nothing.
  parameter.decode(std::string("PARM01{n;1;{a}}\0;junk}", 23));
  expect_parameter(parameter, "n", true, {"a"});
}

TEST(ParameterDeathTest, MalformedParameterTextsStop) {
  struct Case {
    std::string text;
    std::string lines;
    const char* source;
  };
  const std::string invalid = "Parameter: Invalid string\n";
  // The source file tells which check failed. Brace and framing faults stop in the encoding code,
  // while a body that splits into other than three fields stops in Parameter. "{n;0;}" counts as
  // two fields, since the trailing semicolon adds none, and "{x{;1;{}}" as one, since the open
  // brace hides both semicolons.
  const Case cases[] = {
      {"PARM01{n;0;{}x}}", "", kEncodingSource},  // depth below 0
      {"PARM01{x};1;{}}", "", kEncodingSource},   // depth below 0
      {"PARM01", "", kEncodingSource},            // no outer braces
      {"PARM01{n;0;{a}", "", kEncodingSource},    // values list unclosed
      {"PARM01{n;0;x}", "", kEncodingSource},     // values not a list
      {"PARM01{n;0;{a};b}}", invalid, kParameterSource},
      {"PARM01{a;b;1;{}}", invalid, kParameterSource},
      {"PARM01{x{;1;{}}", invalid, kParameterSource},
      {"PARM01{n;0}", invalid, kParameterSource},
      {"PARM01{n;0;}", invalid, kParameterSource},
      {"PARM01{n;0;{}}\n", "Warning, line feed detected\n", kEncodingSource},
      {"PRMS01{}", "ERROR: Invalid ID PRMS (expected PARM)\n", kEncodingSource},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text " + c.text);
    Parameter parameter;
    EXPECT_EXIT(parameter.decode(c.text), testing::ExitedWithCode(util::kPanicExitStatus),
                fatal_stop(c.lines, c.source));
  }
}

TEST(ParametersTest, ListsWithoutItemsAndEmptyTokens) {
  EXPECT_EQ(Parameters().encode(), "PRMS01{}");

  Parameters parameters;
  parameters.items = {make("old", true, {"v"})};
  parameters.decode("PRMS01{}");
  EXPECT_TRUE(parameters.items.empty()) << "decoding replaces the items";

  // Empty tokens between items are skipped rather than decoded, which would stop on empty data.
  parameters.decode("PRMS01{;PARM01{a;0;{}};}");
  ASSERT_EQ(parameters.items.size(), 1u);
  expect_parameter(parameters.items[0], "a", false, {});
}

TEST(ParametersTest, ShortItemThrowsAndKeepsTheItemsBeforeIt) {
  Parameters parameters;
  // "abc" is shorter than a four-byte ID, so decoding throws instead of panicking. The list is
  // left partly filled: a is kept and b is not reached.
  EXPECT_THROW(parameters.decode("PRMS01{PARM01{a;0;{}};abc;PARM01{b;0;{}}}"), std::out_of_range);
  ASSERT_EQ(parameters.items.size(), 1u);
  EXPECT_EQ(parameters.items[0].name, "a");
}

TEST(ParametersDeathTest, AnyBadItemStopsWhateverCameBefore) {
  struct Case {
    std::string text;
    std::string lines;
    const char* source;
  };
  // An item passes the same checks as a record on its own: ID first, then version, then body.
  // "PARM" therefore fails with an empty version, and "PARM01" gets as far as its body, which
  // lacks braces.
  const Case cases[] = {
      {"PRMS01{PARM01{a;0;{}};PRMS01{}}", "ERROR: Invalid ID PRMS (expected PARM)\n",
       kEncodingSource},
      {"PRMS01{PARM02{a;0;{}}}", "ERROR: For PARM: Unsupported version 02 (expected 01)\n",
       kEncodingSource},
      {"PRMS01{PARM01{a;0}}", "Parameter: Invalid string\n", kParameterSource},
      {"PRMS01{PARM}", "ERROR: For PARM: Unsupported version  (expected 01)\n", kEncodingSource},
      {"PRMS01{PARM01}", "", kEncodingSource},
      {"PRMS01", "", kEncodingSource},
      {"PRMS01{}}x}", "", kEncodingSource},
      {"PARM01{a;0;{}}", "ERROR: Invalid ID PARM (expected PRMS)\n", kEncodingSource},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text " + c.text);
    Parameters parameters;
    // The decode runs in a child process, so the panic does not end the test program.
    EXPECT_EXIT(parameters.decode(c.text), testing::ExitedWithCode(util::kPanicExitStatus),
                fatal_stop(c.lines, c.source));
  }
}

}  // namespace
