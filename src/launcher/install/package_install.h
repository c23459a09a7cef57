// Installing the package archive all or nothing, as far as a file system
// allows.
//
// Contract: both functions run with the working folder current.
// install_package() installs the archive at `archive_path` in four steps:
// 1. It unpacks the whole archive into the staging folder (kStagingFolder,
//    made afresh) by every rule of extract_archive (stage_archive).
// 2. Only when that worked, and when every entry can take its place
//    (staged_moves.h), it removes the installed version file and moves the
//    entries into the current folder one by one, each file and link renamed
//    over the one it replaces.
// 3. Every moved file and every folder that gained a name is flushed to the
//    disk (the whole file system at once where the platform can); then the
//    version file is written to a temporary file beside it (kPartialSuffix),
//    flushed, renamed into place, and its folder flushed.
// 4. The staging folder is removed, whatever happened before.
// So a failure before the moves (a damaged archive, a full disk, a refused
// entry) leaves the installed package exactly as it was, and at any moment,
// even after a power cut, the version file names either the earlier package,
// whole, or the new one, whole; or it is missing. Files of the current folder
// that the archive does not hold stay as they are. True when every entry is
// in place, the version file included when the archive holds one.
//
// install_staged() installs what a staging left in the staging folder by
// steps 2 to 4 (streamed_stage.h stages while the archive downloads); the
// caller has made sure it is the whole archive (settle_stage.h).
//
// clear_interrupted_installation() removes what a killed installation leaves
// (the staging folder and the temporary version file); true when it found a
// staging folder, that is when an installation was under way.
#ifndef BRINDEL_LAUNCHER_PACKAGE_INSTALL_H_
#define BRINDEL_LAUNCHER_PACKAGE_INSTALL_H_

#include "staged_entry.h"

namespace launcher {

bool install_package(const char* archive_path);

bool install_staged(const Staged& staged);

bool clear_interrupted_installation();

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_PACKAGE_INSTALL_H_
