// The package update step: brings the survey package in the working folder
// to the server's version.
//
// Contract: update_package() runs with the working folder current, after the
// launcher version check. The package is due when none is installed (no
// installed version file), when the first line of the server's package
// version file differs from the installed one, or when `force` is set; the
// server's version file is fetched for that (no indicator) whenever a
// package is installed, and failing to fetch it ends the step with "Could
// not determine latest version". A package that is not due is left alone.
// Nor is one that a rollout under way holds back (the accepted manifest's
// rollout, manifest.h): the installed version is the one the rollout
// replaces and the installation's group (installation_group.h) is not below
// its share; the support log says so. A `force`d run and one that finishes
// an installation cut short (`interrupted`) are never held back, and a first
// installation has nothing to hold.
//
// For a due package the package index is fetched first (index_step.h); the
// package's every entry is held to it, however it is installed. It comes
// from the archive kept in the working folder when the last installation
// was cut short (`interrupted`) or none is installed, and that archive is the
// server's current one (kept_archive.h). Otherwise, where a package was
// installed before (or its installation was cut short), the run is not
// `force`d and the manifest lists the archive, only the entries that
// changed are fetched, by ranges (range_update.h); when that sends the
// update back to the whole archive, or in every other case, it is downloaded
// (fetch_step.h) under "Downloading game data...", held to its manifest
// line, looked up once for the whole step. While it arrives it is unpacked
// into the staging folder (streamed_stage.h); an entry that differs from the
// index ends the download at once. Once the archive is complete and
// verified, what was staged is installed (package_install.h); when the
// staging did not take the whole archive for another cause, the complete
// file is unpacked and installed as a kept archive is, its unpacked size
// (the index's) checked against the free space first. Either way the
// installation runs under "Extracting...", the count of entries going on
// from those staged while the archive arrived.
// Where the server has no index and the launcher verifies nothing
// (index_step.h), the archive is downloaded whole and installed from the
// complete file (install_unindexed, package_install.h), its own directory's
// sizes checked against the free space; the kept archive of a run cut short
// is installed the same way.
//
// Every download, check of free space and retry runs with the run's
// `options` (run_options.h).
//
// Nothing when the package is up to date afterwards; otherwise the exit code
// (kExitFailure), after one message: the verification message for an index
// that cannot be trusted; "Could not download latest version." for an
// archive that could not be downloaded or that differs from its index;
// "Could not extract latest version." when it could not be installed, with
// a second line asking to close the survey's programs and start again
// (kMessageFilesInUse) when a file was held open; or, when the disk was too
// small, the free-space message. An archive that differs from its index or
// could not be installed is removed, so that the next run downloads it
// again; one kept back by the disk's size is kept, and one kept back by an
// item of the client's own in the way of an entry or by a file held open
// (either named in the support log) is kept and marked as an installation
// cut short (package_install.h), so that the next run installs it without a
// download.
#ifndef BRINDEL_LAUNCHER_PACKAGE_UPDATE_H_
#define BRINDEL_LAUNCHER_PACKAGE_UPDATE_H_

#include "file_source.h"
#include "run_options.h"
#include "step_result.h"
#include "user_interface.h"

namespace launcher {

struct PackageUpdate {
  bool force = false;        // started with "-f": update even when up to date
  bool interrupted = false;  // an earlier run was killed while it installed
};

Outcome update_package(UserInterface& ui, const FileSource& source, const PackageUpdate& update,
                       const RunOptions& options);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_PACKAGE_UPDATE_H_
