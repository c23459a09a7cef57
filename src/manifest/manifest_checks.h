// Whether a manifest may be trusted now: signature and format first
// (manifest_signature.h), then freshness and the serial number, which keep a
// server from holding a launcher on old files by replaying old manifests.
//
// Contract: check_not_expired refuses a manifest whose expiry time is at or
// before `now` (seconds since 1970, UTC). check_serial refuses a serial below
// `minimum_serial`, below the serial of the manifest this installation
// accepted before, or equal to it with other bytes (a second, different
// manifest under the same serial); the same bytes again are accepted.
// accept_manifest runs verify_manifest and then these checks, in that order,
// and returns the first failure; on kNone the installation may keep `text`
// as its new accepted manifest. No function throws.
#ifndef BRINDEL_LAUNCHER_MANIFEST_CHECKS_H_
#define BRINDEL_LAUNCHER_MANIFEST_CHECKS_H_

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "manifest.h"
#include "manifest_error.h"
#include "signing_key.h"

namespace launcher {

// The manifest accepted on an earlier run, as it was stored.
struct AcceptedManifest {
  std::uint64_t serial = 0;
  std::string_view text;
};

struct ManifestPolicy {
  std::vector<PublicKey> trusted;
  std::uint64_t minimum_serial = 0;
  // When the run started, in seconds since 1970, UTC.
  std::int64_t now = 0;
};

ManifestError check_not_expired(const Manifest& manifest, std::int64_t now);
ManifestError check_serial(std::uint64_t serial, std::string_view text,
                           std::uint64_t minimum_serial,
                           const std::optional<AcceptedManifest>& accepted);
ManifestParse accept_manifest(std::string_view text, const ManifestPolicy& policy,
                              const std::optional<AcceptedManifest>& accepted);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_MANIFEST_CHECKS_H_
