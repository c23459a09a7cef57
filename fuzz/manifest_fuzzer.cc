// Feeds arbitrary bytes to the manifest's reader, the way a launcher meets
// them: as the whole text from the server (split and checked against a key
// that did not sign it), as a body, and as a body signed by a trusted key,
// which takes them through every check up to the parse. Any memory error or
// undefined behaviour is a failure, and so is a body that reads but does not
// write back to the same bytes, or that reads alone but not once signed.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "manifest.h"
#include "manifest_checks.h"
#include "manifest_signature.h"
#include "signing_key.h"

namespace {

const launcher::SecretKey& signing_key() {
  static const launcher::SecretKey key = [] {
    auto made = launcher::SecretKey::generate();
    if (!made) {
      __builtin_trap();
    }
    return std::move(*made);
  }();
  return key;
}

void read_as_served_text(std::string_view text, const launcher::ManifestPolicy& policy) {
  const launcher::ManifestSplit split = launcher::split_signed_manifest(text);
  if (split.ok() && text.substr(0, split.parts.body.size()) != split.parts.body) {
    __builtin_trap();
  }
  (void)launcher::accept_manifest(text, policy, std::nullopt);
}

void read_as_signed_body(std::string_view body, const launcher::ManifestParse& alone,
                         const launcher::ManifestPolicy& policy) {
  const std::string text = launcher::sign_manifest(body, signing_key());
  const launcher::ManifestParse accepted = launcher::accept_manifest(text, policy, std::nullopt);
  // A body that reads alone must read once signed, unless the signature
  // takes it past the size limit or it expired before the run began.
  const bool must_accept = alone.ok() && text.size() <= launcher::kManifestMaxBytes &&
                           alone.manifest.expires > policy.now;
  if (must_accept &&
      (!accepted.ok() || launcher::format_manifest_body(accepted.manifest) != body)) {
    __builtin_trap();
  }
  if (accepted.ok() && !alone.ok()) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  launcher::ManifestPolicy policy;
  policy.trusted = {signing_key().public_key()};

  read_as_served_text(text, policy);
  const launcher::ManifestParse alone = launcher::parse_manifest_body(text);
  if (alone.ok() && launcher::format_manifest_body(alone.manifest) != text) {
    __builtin_trap();
  }
  read_as_signed_body(text, alone, policy);
  return 0;
}
