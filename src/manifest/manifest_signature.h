// The manifest's last line: an Ed25519 signature over every byte before it,
// naming the key that made it.
//
// Contract: split_signed_manifest takes a whole manifest of at most
// kManifestMaxBytes that ends with a line feed and whose last line is
// "signature <public key text> <signature>", the signature being the 64-byte
// Ed25519 signature in standard base64 with padding; it returns the body (the
// bytes before that line, a view into `text`), the key and the signature,
// reading nothing of the body, or the failure. verify_manifest checks, in this order: the size,
// that last line, that its key is one of `trusted`, and the signature over the body's exact bytes;
// only then does it parse the body (manifest.h). It returns the first failure. sign_manifest
// appends the signature line for `key` to `body`. No function throws.
#ifndef BRINDEL_LAUNCHER_MANIFEST_SIGNATURE_H_
#define BRINDEL_LAUNCHER_MANIFEST_SIGNATURE_H_

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "manifest.h"
#include "manifest_error.h"
#include "signing_key.h"

namespace launcher {

constexpr std::size_t kSignatureSize = 64;

struct SignedManifest {
  std::string_view body;
  PublicKey key;
  std::array<unsigned char, kSignatureSize> signature{};
};

struct ManifestSplit {
  ManifestError error = ManifestError::kNone;
  SignedManifest parts;  // only without an error
  bool ok() const { return error == ManifestError::kNone; }
};

ManifestSplit split_signed_manifest(std::string_view text);
ManifestParse verify_manifest(std::string_view text, const std::vector<PublicKey>& trusted);
std::string sign_manifest(std::string_view body, const SecretKey& key);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_MANIFEST_SIGNATURE_H_
