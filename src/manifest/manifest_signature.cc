/*
 * Takes signed manifest text apart, checks it and puts it together. split_signed_manifest finds
 * the last line and decodes its key and signature, verify_manifest holds those to the trusted keys
 * and the body's bytes before parsing, and sign_manifest writes the form the split reads. The body
 * stays a view into the caller's text, so that text must outlive a split.
 */
#include "manifest_signature.h"

#include <sodium.h>

#include <algorithm>

#include "base64_text.h"
#include "sodium_ready.h"

namespace launcher {
namespace {

constexpr std::string_view kSignatureWord = "signature ";
ManifestParse refuse(ManifestError error) {
  ManifestParse result;
  result.error = error;
  return result;
}

ManifestSplit split_failed(ManifestError error) {
  ManifestSplit split;
  split.error = error;
  return split;
}

}  // namespace

ManifestSplit split_signed_manifest(std::string_view text) {
  if (text.size() > kManifestMaxBytes) {
    return split_failed(ManifestError::kTooLarge);
  }
  if (text.empty() || text.back() != '\n') {
    return split_failed(ManifestError::kNoSignature);
  }
  // Searching from size - 2 skips the closing line feed: in the 16 bytes of "a\nsignature k s\n"
  // it finds index 1, so the line is the 13 bytes from index 2. For a lone line feed the position
  // wraps to npos and the line comes out empty, which is refused below.
  const std::size_t previous_end = text.rfind('\n', text.size() - 2);
  const std::size_t line_start = previous_end == std::string_view::npos ? 0 : previous_end + 1;
  std::string_view line = text.substr(line_start, text.size() - 1 - line_start);
  if (line.substr(0, kSignatureWord.size()) != kSignatureWord) {
    return split_failed(ManifestError::kNoSignature);
  }
  line.remove_prefix(kSignatureWord.size());
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos) {
    return split_failed(ManifestError::kNoSignature);
  }
  ManifestSplit split;
  const auto key = parse_public_key(line.substr(0, space));
  if (!key || !decode_base64_exact(line.substr(space + 1), split.parts.signature.data(),
                                   split.parts.signature.size())) {
    return split_failed(ManifestError::kNoSignature);
  }
  split.parts.body = text.substr(0, line_start);
  split.parts.key = *key;
  return split;
}

ManifestParse verify_manifest(std::string_view text, const std::vector<PublicKey>& trusted) {
  const ManifestSplit split = split_signed_manifest(text);
  if (!split.ok()) {
    return refuse(split.error);
  }
  const SignedManifest& parts = split.parts;
  if (std::find(trusted.begin(), trusted.end(), parts.key) == trusted.end()) {
    return refuse(ManifestError::kUntrustedKey);
  }
  // A failed libsodium set-up also ends in kBadSignature, so the body is not parsed.
  if (!sodium_ready() ||
      crypto_sign_verify_detached(parts.signature.data(),
                                  reinterpret_cast<const unsigned char*>(parts.body.data()),
                                  parts.body.size(), parts.key.bytes.data()) != 0) {
    return refuse(ManifestError::kBadSignature);
  }
  return parse_manifest_body(parts.body);
}

std::string sign_manifest(std::string_view body, const SecretKey& key) {
  sodium_ready();
  std::array<unsigned char, kSignatureSize> signature{};
  crypto_sign_detached(signature.data(), nullptr,
                       reinterpret_cast<const unsigned char*>(body.data()), body.size(),
                       key.data());
  // A non-empty body must end with a line feed, or the signature would join its last line and the
  // split would not find it.
  std::string text(body);
  text += std::string(kSignatureWord) + public_key_text(key.public_key()) + " " +
          base64_text(signature.data(), signature.size()) + "\n";
  return text;
}

}  // namespace launcher
