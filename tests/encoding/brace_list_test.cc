/*
 * Pins down the text form of lists, elements in braces separated by semicolons, as Encoding
 * splits, joins, wraps and parses it. Well-formed texts are compared by value, while malformed
 * ones must end the process with the panic status and the expected diagnostic lines.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fatal_stop.h"
#include "stop_sources.h"
#include "util/encoding.h"
#include "util/panic.h"

namespace {

using encoding_test::kEncodingSource;
using test_support::fatal_stop;
using Tokens = std::vector<std::string>;

TEST(BraceListTest, SplitListYieldsTheTopLevelElements) {
  struct Case {
    std::string text;
    Tokens tokens;
  };
  // A semicolon separates only at depth 0 inside the outer braces, and it ends an element rather
  // than starting one: "{a;}" gives one element, "{;a}" gives two. In "{a{;b}" the inner brace is
  // still open at the semicolon, so the text stays whole. In "{a}}" the depth drops below 0 only
  // at the last inner byte, which is accepted.
  const Case cases[] = {
      {"{}", {}},
      {"{a}", {"a"}},
      {"{;}", {""}},
      {"{;;}", {"", ""}},
      {"{a;}", {"a"}},
      {"{;a}", {"", "a"}},
      {"{a;;b;}", {"a", "", "b"}},
      {"{a;{b;c};d}", {"a", "{b;c}", "d"}},
      {"{a;{b;{c;d}};e}", {"a", "{b;{c;d}}", "e"}},
      {"{{a;b}}", {"{a;b}"}},
      {"{{}}", {"{}"}},
      {"{a{;b}", {"a{;b"}},
      {"{a}}", {"a}"}},
      {"{}}", {"}"}},
      {"{a\nb}", {"a\nb"}},
      {std::string("{a\0;b}", 6), {std::string("a\0", 2), "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text " + c.text);
    // The old element must be gone afterwards: split_list replaces the contents, unlike
    // parse_list, which appends.
    Tokens tokens = {"left over"};
    Encoding::split_list(c.text, tokens);
    EXPECT_EQ(tokens, c.tokens);
  }
}

TEST(BraceListDeathTest, MalformedListsStop) {
  struct Case {
    std::string text;
    std::string lines;
  };
  // A closing brace that takes the depth below 0 is fatal once another byte follows it. A line
  // feed is reported where it stands in place of the final brace; inside a list, as in "{a\nb}",
  // it is plain data.
  const Case cases[] = {
      {"{}a}", ""},    // depth below 0 before a
      {"{a};b}", ""},  // depth below 0 before ;
      {"a;b", ""},
      {"", ""},
      {"}", ""},
      {"{", ""},
      {"x{a}", ""},
      {"{a", ""},
      {"{a;b}\n", "Warning, line feed detected\n"},
      {"{\n", "Warning, line feed detected\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text " + c.text);
    Tokens tokens;
    EXPECT_EXIT(Encoding::split_list(c.text, tokens),
                testing::ExitedWithCode(util::kPanicExitStatus),
                fatal_stop(c.lines, kEncodingSource));
  }
}

TEST(BraceListTest, UnwrapTestsOnlyTheOuterBytes) {
  EXPECT_EQ(Encoding::unwrap_braces("{}"), "");
  EXPECT_EQ(Encoding::unwrap_braces("{x}"), "x");
  EXPECT_EQ(Encoding::unwrap_braces("{{a}"), "{a");
  EXPECT_EQ(Encoding::unwrap_braces("{}}"), "}");
  EXPECT_EQ(Encoding::wrap_braces(""), "{}");
  EXPECT_EQ(Encoding::wrap_braces("a;}"), "{a;}}");
}

TEST(BraceListTest, JoinListWritesElementsVerbatim) {
  EXPECT_EQ(Encoding::join_list(Tokens{}), "{}");
  EXPECT_EQ(Encoding::join_list(Tokens{"x"}), "{x}");
  EXPECT_EQ(Encoding::join_list(Tokens{"", ""}), "{;}");
  EXPECT_EQ(Encoding::join_list(Tokens{"a", "{b;c}", "d"}), "{a;{b;c};d}");
}

TEST(BraceListTest, ParseListOfTextsAppendsTheNonEmptyElements) {
  Tokens elements = {"x"};
  Encoding::parse_list("{a;b}", elements);
  EXPECT_EQ(elements, (Tokens{"x", "a", "b"}));

  // Both elements of "{;}" are empty, so nothing is added.
  Encoding::parse_list("{;}", elements);
  EXPECT_EQ(elements, (Tokens{"x", "a", "b"}));

  Tokens read_back;
  // The joined text is "{;a;}"; the empty elements are dropped when it is read.
  Encoding::parse_list(Encoding::join_list(Tokens{"", "a", ""}), read_back);
  EXPECT_EQ(read_back, Tokens{"a"}) << "an empty text does not survive a list";
}

}  // namespace
