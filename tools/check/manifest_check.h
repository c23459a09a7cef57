// The server's manifest, fetched and judged as a launcher with the check's
// keys judges it.
//
// Contract: check_manifest() judges the head of the server's manifest and
// downloads it (served_file.h) into `folder`, then verifies it against
// setup.trusted (manifest_signature.h) and holds its expiry to setup.now
// (manifest_checks.h). Errors: a manifest that does not arrive, one that no
// trusted key signed (naming the key that did, when the signature line
// names one) or that is damaged, and one that has expired. A warning: one
// that expires within kExpiryWarningDays (check_status.h). It fills the
// facts it learnt into `facts` and returns the manifest when a launcher
// would accept it now, and whether the server answered at all. A launcher's own record of the
// serial it accepted last is not there to compare with: serials are held to
// the main server's across mirrors (distribution_check.h).
#ifndef BRINDEL_TOOLS_CHECK_MANIFEST_CHECK_H_
#define BRINDEL_TOOLS_CHECK_MANIFEST_CHECK_H_

#include <filesystem>
#include <optional>

#include "check_setup.h"
#include "finding.h"
#include "manifest.h"
#include "server_findings.h"

namespace check {

struct ManifestVerdict {
  bool answered = false;
  std::optional<launcher::Manifest> manifest;
};

ManifestVerdict check_manifest(const CheckSetup& setup, const std::filesystem::path& folder,
                               ServerFindings& findings, ServerFacts& facts);

}  // namespace check

#endif  // BRINDEL_TOOLS_CHECK_MANIFEST_CHECK_H_
