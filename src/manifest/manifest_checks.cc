/*
 * Decides whether a manifest text is acceptable now. accept_manifest carries one ManifestParse
 * through the signature, expiry and serial checks, and each later check runs only while the result
 * is still ok. So the first failure is the one returned, and the expiry and serial are judged only
 * after verify_manifest has accepted the text.
 */
#include "manifest_checks.h"

#include "manifest_signature.h"

namespace launcher {

ManifestError check_not_expired(const Manifest& manifest, std::int64_t now) {
  return now < manifest.expires ? ManifestError::kNone : ManifestError::kExpired;
}

ManifestError check_serial(std::uint64_t serial, std::string_view text,
                           std::uint64_t minimum_serial,
                           const std::optional<AcceptedManifest>& accepted) {
  if (serial < minimum_serial) {
    return ManifestError::kSerialBelowMinimum;
  }
  if (!accepted) {
    return ManifestError::kNone;
  }
  if (serial < accepted->serial) {
    return ManifestError::kSerialRolledBack;
  }
  // The whole text is compared, signature line included.
  if (serial == accepted->serial && text != accepted->text) {
    return ManifestError::kSerialReused;
  }
  return ManifestError::kNone;
}

ManifestParse accept_manifest(std::string_view text, const ManifestPolicy& policy,
                              const std::optional<AcceptedManifest>& accepted) {
  ManifestParse result = verify_manifest(text, policy.trusted);
  if (result.ok()) {
    result.error = check_not_expired(result.manifest, policy.now);
  }
  if (result.ok()) {
    result.error = check_serial(result.manifest.serial, text, policy.minimum_serial, accepted);
  }
  return result;
}

}  // namespace launcher
