// The keys' text forms: what keygen prints is what the build takes, and
// nothing that merely looks like a key is taken.
#include "signing_key.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base64_text.h"
#include "manifest_samples.h"

namespace {

using manifest_test::first_key;
using manifest_test::second_key;

// 32 key bytes fill ten groups of three and leave two over, so base64 gives 11 * 4 = 44 digits
// ending in one "=", after the 8 characters of "ed25519:".
TEST(SigningKey, PublicKeyTextReadsBack) {
  const launcher::PublicKey key = first_key().public_key();
  const std::string text = launcher::public_key_text(key);
  EXPECT_EQ(text.size(), 8u + 44u);
  EXPECT_EQ(text.rfind("ed25519:", 0), 0u);
  EXPECT_EQ(text.back(), '=');
  const auto parsed = launcher::parse_public_key(text);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, key);
  // Shows that the comparison tells keys apart; otherwise the check above would prove nothing.
  EXPECT_FALSE(*parsed == second_key().public_key());
}

TEST(SigningKey, RefusesTextsThatAreNotAPublicKey) {
  const std::string good = launcher::public_key_text(first_key().public_key());
  // The last digit before "=" carries two unused bits, zero in the one
  // right text; setting one gives a text that decodes to the same key.
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string unused_bits_set = good;
  // Takes the digit's value and sets its lowest bit. That bit is zero in the right text, so the
  // digit always changes, for instance from "A" (0) to "B" (1).
  unused_bits_set[good.size() - 2] = alphabet[alphabet.find(good[good.size() - 2]) | 1];
  std::string other_alphabet = good;
  // Position 10 is the third digit after the prefix. "-" stands for 62 in the URL-safe alphabet
  // and is no digit in the one used here.
  other_alphabet[10] = '-';
  // 44 digits without "=" decode to 33 bytes, so the length of the text alone does not make a key.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"prefix only", "ed25519:"},
      {"no prefix", good.substr(8)},
      {"other algorithm", "ed448:" + good.substr(8)},
      {"prefix in capitals", "ED25519:" + good.substr(8)},
      {"line end", good + "\n"},
      {"space before", " " + good},
      {"one digit short", good.substr(0, good.size() - 2) + "="},
      {"without padding", good.substr(0, good.size() - 1)},
      {"33 bytes in as many digits", "ed25519:" + std::string(44, 'A')},
      {"unused bits set", unused_bits_set},
      {"URL-safe alphabet", other_alphabet},
      {"secret key text", first_key().text()},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(launcher::parse_public_key(text));
  }
}

TEST(SigningKey, ListTakesKeysSeparatedBySemicolons) {
  const std::string first = launcher::public_key_text(first_key().public_key());
  const std::string second = launcher::public_key_text(second_key().public_key());
  using Keys = std::vector<launcher::PublicKey>;
  const Keys both = {first_key().public_key(), second_key().public_key()};
  // An empty list is a valid result, not a failure. Empty pieces between semicolons are skipped,
  // but one bad piece, even just a blank before a key, refuses the whole list.
  EXPECT_EQ(launcher::parse_public_key_list(""), Keys{});
  EXPECT_EQ(launcher::parse_public_key_list(first), Keys{first_key().public_key()});
  EXPECT_EQ(launcher::parse_public_key_list(first + ";" + second), both);
  EXPECT_EQ(launcher::parse_public_key_list(";" + first + ";;" + second + ";"), both);
  EXPECT_FALSE(launcher::parse_public_key_list(first + ";" + second.substr(1)));
  EXPECT_FALSE(launcher::parse_public_key_list(first + "; " + second));
  EXPECT_FALSE(launcher::parse_public_key_list(first + "," + second));
}

TEST(SigningKey, SecretKeyTextReadsBackAndMustHoldItsOwnPublicKey) {
  const std::string text = first_key().text();
  EXPECT_EQ(text.rfind("ed25519-secret:", 0), 0u);
  const auto parsed = launcher::SecretKey::parse(text);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->public_key(), first_key().public_key());
  EXPECT_EQ(parsed->text(), text);

  // The second half of a libsodium secret key is its public key; another
  // key's public half makes a key whose signatures never verify.
  unsigned char mixed[launcher::kSecretKeySize];
  // Bytes 0 to 31 come from the first key and 32 to 63 from the second, so the length and encoding
  // are right and only the halves disagree.
  std::copy(first_key().data(), first_key().data() + 32, mixed);
  std::copy(second_key().data() + 32, second_key().data() + 64, mixed + 32);
  EXPECT_FALSE(
      launcher::SecretKey::parse("ed25519-secret:" + launcher::base64_text(mixed, sizeof mixed)));
  // Public key text has another prefix, so the two kinds of key cannot be mixed up.
  EXPECT_FALSE(launcher::SecretKey::parse(launcher::public_key_text(first_key().public_key())));
  EXPECT_FALSE(launcher::SecretKey::parse(text + "\n"));
  EXPECT_FALSE(launcher::SecretKey::parse(""));
}

TEST(SigningKey, NewKeysDiffer) {
  const auto a = launcher::SecretKey::generate();
  const auto b = launcher::SecretKey::generate();
  // Generating can fail, so both results are checked before they are dereferenced.
  ASSERT_TRUE(a && b);
  EXPECT_FALSE(a->public_key() == b->public_key());
  EXPECT_NE(a->text(), b->text());
}

}  // namespace
