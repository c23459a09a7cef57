// The first step of a launcher that verifies: fetching the server's manifest
// and deciding whether this run may trust it.
//
// Contract: fetch_manifest() runs with the working folder current. It
// downloads kServerManifest into kLocalManifest, stopping the transfer once
// more than kManifestMaxBytes arrive, and judges it with accept_manifest()
// (manifest_checks.h) against `trust`, the time `now` (seconds since 1970,
// UTC) and the manifest this installation accepted last, kept as
// kLocalAcceptedManifest. An accepted manifest becomes the kept one (flushed,
// renamed into place and the rename flushed, so that even after a power cut
// it is the old one or the new one, whole); a fetched manifest stays nowhere
// else. A kept file counts as none when it cannot be read as a manifest or
// does not verify under a key of `trust` (verify_manifest; the support log
// says so): only then is its serial above the built-in minimum honoured. The
// result tells:
// - kAccepted: the manifest may be trusted; `manifest` holds it.
// - kNoAnswer: the server did not answer at all (download.h).
// - kRefused: the server answered without a manifest (an error status, a
//   redirect, an empty or broken-off body) or the manifest failed a check.
// The support log tells which it was, with the serial and expiry of an
// accepted manifest or why one was refused, and names an accepted manifest
// that could not be kept. The download runs with the run's `options`
// (run_options.h).
#ifndef BRINDEL_LAUNCHER_SERVER_MANIFEST_H_
#define BRINDEL_LAUNCHER_SERVER_MANIFEST_H_

#include <cstdint>
#include <string>

#include "manifest.h"
#include "manifest_trust.h"
#include "run_options.h"

namespace launcher {

struct ServerManifest {
  enum class Result { kAccepted, kNoAnswer, kRefused } result = Result::kRefused;
  Manifest manifest;
};

ServerManifest fetch_manifest(const std::string& base_url, const ManifestTrust& trust,
                              std::int64_t now, const RunOptions& options);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_SERVER_MANIFEST_H_
