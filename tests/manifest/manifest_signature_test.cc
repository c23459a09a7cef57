// The signature line: only a manifest signed by a trusted key over exactly
// its bytes gets as far as being read.
#include "manifest_signature.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "manifest_samples.h"

namespace {

using launcher::ManifestError;
using launcher::PublicKey;
using manifest_test::first_key;
using manifest_test::second_key;
using manifest_test::signed_sample;

// Counts "signature " (10), the key text (52), a blank (1), 64 signature bytes as padded base64
// (88) and the line feed (1): 10 + 52 + 1 + 88 + 1 = 152.
constexpr std::size_t kSignatureLineLength = 152;

// Searches from the end, so the cut falls at the last "signature ". Without one, rfind gives npos
// and the whole text comes back.
std::string body_of(const std::string& text) {
  return text.substr(0, text.rfind("signature "));
}

// The other half of body_of, line feed included. The text must hold a signature line, since substr
// throws when given npos.
std::string signature_line_of(const std::string& text) {
  return text.substr(text.rfind("signature "));
}

// A manifest signed by the first key that is exactly `size` bytes long.
std::string signed_manifest_of_size(std::size_t size) {
  // These three lines take 19 + 9 + 29 = 57 bytes. The file lines must fill whatever the size
  // leaves beside them and the signature line.
  std::string body = "halvory-manifest 2\nserial 1\nexpires 2030-01-01T00:00:00Z\n";
  // Appends a line of exactly `line_length` bytes. The name starts with the body's size so far,
  // which grows with each line, so no two names are equal; the x's pad it to length.
  const auto add_file = [&body](std::size_t line_length) {
    const std::string number = std::to_string(body.size());
    const std::size_t name_length = line_length - 73;  // "file " name " 1 " hash "\n"
    body += "file " + number + std::string(name_length - number.size(), 'x') + " 1 " +
            std::string(64, 'a') + "\n";
  };
  std::size_t remaining = size - kSignatureLineLength - body.size();
  // Stops with 202 to 374 bytes left. Halved, that gives two lines of 101 to 187 bytes and names
  // of 28 to 114 characters, within the 128 that the body format takes. A single last line could
  // need too short or too long a name.
  while (remaining > 374) {
    add_file(173);
    remaining -= 173;
  }
  add_file(remaining / 2);
  add_file(remaining - remaining / 2);
  return launcher::sign_manifest(body, first_key());
}

TEST(ManifestSignature, SignedTextIsTheBodyAndOneLine) {
  const std::string text = signed_sample();
  const std::string body = launcher::format_manifest_body(manifest_test::sample_manifest());
  ASSERT_EQ(text.substr(0, body.size()), body);
  const std::string line = text.substr(body.size());
  EXPECT_EQ(line.size(), kSignatureLineLength);
  // rfind with position 0 matches at the very start or not at all, so this is a prefix test.
  EXPECT_EQ(line.rfind("signature " + launcher::public_key_text(first_key().public_key()) + " ", 0),
            0u)
      << line;
  // The first line feed found is also the last character, so the signature is one line.
  EXPECT_EQ(line.find('\n'), line.size() - 1);

  // Splitting hands back the key that the line names, without being told which keys are trusted.
  const launcher::ManifestSplit split = launcher::split_signed_manifest(text);
  ASSERT_EQ(split.error, ManifestError::kNone);
  EXPECT_EQ(split.parts.body, body);
  EXPECT_EQ(split.parts.key, first_key().public_key());
}

struct SignatureCase {
  const char* name;
  std::string text;
  std::vector<PublicKey> trusted;
  ManifestError expected;
};

// The cases also fix the order of the checks: size, then the form of the signature line, then
// trust in the key, then the signature, and the body's own form last. A malformed body is
// therefore reported as kMalformed only when a trusted key signed it.
TEST(ManifestSignature, RefusesWhatTheSurveyTeamDidNotSign) {
  const PublicKey first = first_key().public_key();
  const PublicKey second = second_key().public_key();
  const std::string text = signed_sample();
  const std::string body = body_of(text);
  const std::string line = signature_line_of(text);
  const std::string first_key_text = launcher::public_key_text(first);
  const std::string second_key_text = launcher::public_key_text(second);
  // Position 152 - 40 = 112 lies among the signature's digits, which run from 63 to 150. The swap
  // below always changes the digit, even if it was 'A'.
  std::string other_signature = line;
  // A character in the middle of the signature: still valid base64.
  other_signature[line.size() - 40] = other_signature[line.size() - 40] == 'A' ? 'B' : 'A';
  // Names the second key but keeps the first key's signature. With both trusted it must still
  // fail, because the signature has to fit the key named on its line.
  std::string key_swapped = line;
  key_swapped.replace(key_swapped.find(first_key_text), first_key_text.size(), second_key_text);
  // The same body with serial 8 instead of 7, properly signed. Its signature line is genuine, but
  // for other bytes.
  const std::string other_serial = launcher::sign_manifest(
      "halvory-manifest 2\nserial 8\n" + body.substr(body.find("expires")), first_key());

  // Some cuts in numbers: substr(18) drops "signature " and "ed25519:" (10 + 8), size() - 5 drops
  // the line feed and four digits, and position 70 is seven digits into the signature.
  const std::vector<SignatureCase> cases = {
      {"healthy", text, {first}, ManifestError::kNone},
      {"healthy, two keys trusted", text, {second, first}, ManifestError::kNone},
      {"the second key, two trusted",
       signed_sample(second_key()),
       {first, second},
       ManifestError::kNone},
      {"another key", signed_sample(second_key()), {first}, ManifestError::kUntrustedKey},
      {"no key trusted", text, {}, ManifestError::kUntrustedKey},
      {"trusted key named, signed by another",
       body + key_swapped,
       {first, second},
       ManifestError::kBadSignature},
      {"signature changed", body + other_signature, {first}, ManifestError::kBadSignature},
      {"signature of another manifest",
       body + signature_line_of(other_serial),
       {first},
       ManifestError::kBadSignature},
      {"malformed body, bad signature", "serial 1\n" + line, {first}, ManifestError::kBadSignature},
      {"malformed body, untrusted key",
       "serial 1\n" + signature_line_of(signed_sample(second_key())),
       {first},
       ManifestError::kUntrustedKey},
      {"no signature line", body, {first}, ManifestError::kNoSignature},
      {"empty", "", {first}, ManifestError::kNoSignature},
      {"no line end after the signature",
       text.substr(0, text.size() - 1),
       {first},
       ManifestError::kNoSignature},
      {"a line after the signature", text + "serial 9\n", {first}, ManifestError::kNoSignature},
      {"an empty line after the signature", text + "\n", {first}, ManifestError::kNoSignature},
      {"carriage return before the line end",
       text.substr(0, text.size() - 1) + "\r\n",
       {first},
       ManifestError::kNoSignature},
      {"signature cut short",
       text.substr(0, text.size() - 5) + "\n",
       {first},
       ManifestError::kNoSignature},
      {"signature with a space in it",
       body + line.substr(0, 70) + " " + line.substr(70),
       {first},
       ManifestError::kNoSignature},
      {"key without its prefix",
       body + "signature " + line.substr(18),
       {first},
       ManifestError::kNoSignature},
      {"word in capitals",
       body + "Signature " + line.substr(10),
       {first},
       ManifestError::kNoSignature},
      {"signed body with carriage returns",
       launcher::sign_manifest("halvory-manifest 2\r\nserial 1\r\n", first_key()),
       {first},
       ManifestError::kMalformed},
      {"signed, but only a signature",
       launcher::sign_manifest("", first_key()),
       {first},
       ManifestError::kMalformed},
      {"exactly as large as allowed",
       signed_manifest_of_size(launcher::kManifestMaxBytes),
       {first},
       ManifestError::kNone},
      {"one byte larger than allowed",
       signed_manifest_of_size(launcher::kManifestMaxBytes + 1),
       {first},
       ManifestError::kTooLarge},
      {"far larger, not even a signature",
       std::string(10 * launcher::kManifestMaxBytes, 'x'),
       {first},
       ManifestError::kTooLarge},
  };
  for (const SignatureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = launcher::verify_manifest(c.text, c.trusted);
    EXPECT_EQ(result.error, c.expected) << describe(result.error);
  }
  // Without the exact size, the two cases at the limit above would not test the limit.
  ASSERT_EQ(signed_manifest_of_size(launcher::kManifestMaxBytes).size(),
            launcher::kManifestMaxBytes);
}

TEST(ManifestSignature, EveryChangedByteOfTheBodyIsRefused) {
  const std::string text = signed_sample();
  const std::size_t body_size = body_of(text).size();
  for (std::size_t i = 0; i < body_size; ++i) {
    // Flips the lowest bit, the bit that separates upper from lower case in ASCII letters, and the
    // top bit, which leaves ASCII. XOR with a value other than zero changes the byte each time.
    for (const int flip : {0x01, 0x20, 0x80}) {
      std::string changed = text;
      changed[i] = static_cast<char>(changed[i] ^ flip);
      const auto result = launcher::verify_manifest(changed, {first_key().public_key()});
      EXPECT_NE(result.error, ManifestError::kNone) << "byte " << i << " flip " << flip;
      // A changed last line end joins the body to the signature line.
      if (text[i] != '\n') {
        EXPECT_EQ(result.error, ManifestError::kBadSignature) << "byte " << i;
      }
    }
  }
}

}  // namespace
