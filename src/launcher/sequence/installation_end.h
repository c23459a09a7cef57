// How an installation of the package ends the package step: the one place
// where what the install layer reports becomes the message the participant
// sees, the support log's line and what is kept for the next run.
//
// Contract: installation_end() runs with the working folder current, after
// an installation under "Extracting..." (`step`, with `install` the install
// layer's result), whatever road brought the package's bytes (`road`).
// First the support log gets a line (dropped_file_kept_line) for each file
// the package no longer has that the installation left in place, as it no
// longer held what the earlier index listed. It gives nothing when the
// package was installed; otherwise it shows one message and gives
// kExitFailure:
// - the free-space message when the disk was too small (the archive kept);
// - "Could not download latest version." when the archive differs from its
//   index or could not be unpacked whole: it was not the server's package,
//   so the archive is removed and the next run downloads it again;
// - "Could not extract latest version." when an item of the client's own
//   stands in the way of an entry, and the message that asks to close the
//   survey's programs (kMessageFilesInUse) when a file was held open: both
//   are named in the support log and mark the installation as cut short
//   (package_install.h), so that the next run finishes it without fetching
//   what it already has;
// - "Could not extract latest version." for any other failure, the archive
//   removed when it was the road.
#ifndef BRINDEL_LAUNCHER_INSTALLATION_END_H_
#define BRINDEL_LAUNCHER_INSTALLATION_END_H_

#include "package_install.h"
#include "step_result.h"
#include "user_interface.h"

namespace launcher {

// Where the installed bytes came from: the package archive in the working
// folder, or the ranges of an update (which keep no archive of this version).
enum class PackageRoad { kArchive, kRanges };

Outcome installation_end(UserInterface& ui, const StepResult& step, const InstallResult& install,
                         PackageRoad road);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_INSTALLATION_END_H_
