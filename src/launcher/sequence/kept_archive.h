// Whether the package archive an interrupted run left in the working folder
// can finish the installation instead of a new download.
//
// Contract: kept_archive_is_current() runs with the working folder current.
// It is true only when the package archive (kLocalPackageArchive) is there,
// complete, and the one the server offers now: when the source verifies, it
// has the size and hash of `line`, the archive's manifest line (null when the
// manifest does not list it: then it is never current); otherwise the archive's own
// version file (read from it, nothing unpacked) gives the same version as
// the server's package version file, which it downloads afresh for that
// (no indicator), with the run's `options`. Anything it cannot read or fetch
// counts as not current.
#ifndef BRINDEL_LAUNCHER_KEPT_ARCHIVE_H_
#define BRINDEL_LAUNCHER_KEPT_ARCHIVE_H_

#include "file_source.h"
#include "run_options.h"
#include "user_interface.h"

namespace launcher {

bool kept_archive_is_current(UserInterface& ui, const FileSource& source, const ManifestFile* line,
                             const RunOptions& options);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_KEPT_ARCHIVE_H_
