// The keys and serial a launcher is built to trust: the generated source
// holds what the build was given (this test's source is generated from the
// program's template with two keys, an empty item between them, and the
// largest serial), and the compile-time key check agrees with the parser.
#include "built_in_trust.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace launcher_test {
namespace {

TEST(BuiltInTrustTest, HoldsTheKeysAndSerialOfTheBuildInTheirOrder) {
  const launcher::ManifestTrust trust = launcher::built_in_trust();
  ASSERT_EQ(trust.keys.size(), 2u);
  EXPECT_EQ(trust.keys[0], launcher::parse_public_key(FIRST_TEST_KEY));
  EXPECT_EQ(trust.keys[1], launcher::parse_public_key(SECOND_TEST_KEY));
  EXPECT_FALSE(trust.keys[0] == trust.keys[1]);
  EXPECT_EQ(trust.minimum_serial, std::numeric_limits<std::uint64_t>::max());
  EXPECT_TRUE(trust.verifies());
}

TEST(BuiltInTrustTest, CompileTimeKeyCheckAcceptsWhatTheParserAccepts) {
  const std::string good = FIRST_TEST_KEY;
  const std::string digits = good.substr(8);
  const std::vector<std::string> texts = {
      FIRST_TEST_KEY,
      SECOND_TEST_KEY,
      "ed25519:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=",
      "ed25519:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAB=",  // spare bits set
      "ed25519:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=",   // one digit short
      "ed25519:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",  // no padding
      "ed25519:AAAAAAAAAAAAAAAAAAAA-AAAAAAAAAAAAAAAAAAAAAA=",  // not base64
      "ed25519-secret:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=",
      "",
      " " + good,
      good + "\n",
      "ED25519:" + digits,
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(launcher::public_key_text_well_formed(text),
              launcher::parse_public_key(text).has_value());
  }
  static_assert(launcher::public_key_text_well_formed(FIRST_TEST_KEY));
  static_assert(!launcher::public_key_text_well_formed(
      "ed25519:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAB="));
}

}  // namespace
}  // namespace launcher_test
