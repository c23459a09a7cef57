// A served distribution checked end to end: the server, then every mirror
// against it, as launchers built with the check's keys would meet them.
//
// Contract: check_distribution() checks the server's manifest
// (manifest_check.h) and, once it would be accepted, every file the
// manifest must list (kServedFiles): its head and its body against the
// manifest's line (served_file.h; a file without a line is an error,
// file-not-listed, as the launcher refuses to download it), the patch file
// where the manifest lists it (kOptionalServedFiles) the same way, the package
// index against the archive and the archive's ranges (archive_check.h).
// Each mirror is then checked the same way, its files held to the server's
// manifest, as a launcher that took the server's manifest holds them; its
// own manifest must verify, be unexpired and carry the server's serial:
// another serial is an error (mirror-serial-differs), because launchers
// turn to a mirror when the server fails them, and those that accepted the
// server's newer manifest then refuse the mirror's older one, and the
// mirror's files fail the lines they hold them to. The index is held to
// the archive on the server only: a mirror's copies that pass their lines
// are the same bytes. Downloads go into subfolders of setup.scratch. The
// report holds the facts of every server, the server first, and every
// finding in the order found.
#ifndef BRINDEL_TOOLS_CHECK_DISTRIBUTION_CHECK_H_
#define BRINDEL_TOOLS_CHECK_DISTRIBUTION_CHECK_H_

#include "check_setup.h"
#include "finding.h"

namespace check {

Report check_distribution(const CheckSetup& setup);

}  // namespace check

#endif  // BRINDEL_TOOLS_CHECK_DISTRIBUTION_CHECK_H_
