// Installing the package archive all or nothing, as far as a file system
// allows.
//
// Contract: every function runs with the working folder current.
// install_package() installs the archive at `archive_path` in four steps:
// 1. It unpacks the whole archive into the staging folder (kStagingFolder,
//    made afresh) by every rule of extract_archive, holding every entry to
//    `index` as it reads it (stage_indexed on the complete file,
//    entry_staging.h: the local header at each line's offset, so bytes put
//    ahead of the archive or entries moved within it are refused, and what
//    each entry unpacks to), counting the entries staged for the window
//    (progress_set), and settles the staging (settle_stage.h).
// 2. Only when that worked, and when every entry can take its place
//    (staged_moves.h, replaced_items.h), it removes the installed version
//    file, moves aside the items of the installed package that the new one
//    has as the other kind, and moves the entries into the current folder
//    one by one, each file renamed over the one it replaces. Then it removes
//    what the installed package's index (kInstalledIndex) lists and `index`
//    does not, as long as it still holds what that index listed
//    (replaced_items.h: the record of the earlier installation may vouch
//    for it), and the items moved aside. The earlier record is removed with
//    the version file.
// 3. Every moved file and every folder that gained a name is flushed to the
//    disk (the whole file system at once where the platform can); then
//    `index` is written as the installed index, then the record of the
//    installed files (installed_record.h) and then the version file, each
//    to a temporary file beside it (kPartialSuffix), flushed, renamed into
//    place, and its folder flushed. The record holds the stamp, taken now,
//    of every file this installation moved into place, and of every file in
//    `unchanged` whose stamp now is still the one given there; no other
//    file. A record that cannot be written is left out (the next update
//    reads every file) and the installation goes on.
// 4. The staging folder is removed, whatever happened before.
// So a failure before the moves (a damaged archive, a full disk, a refused
// entry) leaves the installed package exactly as it was, and at any moment,
// even after a power cut, the version file names either the earlier package,
// whole, or the new one, whole; or it is missing. Files of the current folder
// that no index listed stay as they are. The result says how it ended:
// installed (every entry in place, the version file included when the
// archive holds one; `kept` then names the dropped files left in place
// because the participant or the client changed them); an archive that differs from its index (what
// differed in `detail`); an item of the client's own in the way of an entry, listed by no index
// (its path in `detail`; nothing was changed); a move refused because an item was held open by
// another program (its path in `detail`; the installation stopped part way, the version file
// already gone); or failed. The staging folder goes as staging_folder.h discards it: one that
// cannot be removed is renamed aside and never blocks the next installation.
//
// install_staged() installs what a streamed staging, held to `index`, left in
// the staging folder (streamed_stage.h) by the settling and steps 2 to 4.
// install_changed() does the same for a staging of some of the package's
// entries only (the lines of `staged_lines`, fetched by ranges), the other
// files of `index` being installed already as it lists them, found so with
// the stamps in `unchanged` (changed_entries.h): the settling holds the
// staging to `staged_lines`, and steps 2 to 4 go by `index`.
// install_package() and install_staged() write every file, so their record
// needs no earlier check.
//
// install_unindexed() installs the archive at `archive_path` that no index
// describes (a server without one, for a launcher that verifies nothing) by
// the same steps, held to the archive's own central directory and the rules
// of extract_archive alone: nothing is removed for an earlier index, and
// the installed index is removed rather than written, so that no later
// update goes by what it said. An archive that cannot be unpacked whole (not
// readable to its end, an entry damaged or refused by the rules) ends as
// one that differs from its index does, its reason in `detail`.
//
// mark_installation_unfinished() is for an installation that an item in the
// way or an item held open stopped: the archive it verified is kept, and the
// next run takes it up as it takes up one that was killed.
//
// clear_interrupted_installation() removes what a killed installation leaves
// (the staging folder, the items moved aside and the temporary files) and
// the staging folders discarded by earlier runs; true when it found a
// staging folder, that is when an installation was under way.
// The staging folders and the folder of items moved aside are removed as
// platform::remove_tree() removes: a link (a junction) in their place or in
// them goes as the link, and what it leads to stays.
#ifndef BRINDEL_LAUNCHER_PACKAGE_INSTALL_H_
#define BRINDEL_LAUNCHER_PACKAGE_INSTALL_H_

#include <string>
#include <vector>

#include "installed_record.h"
#include "package_index.h"
#include "staged_entry.h"

namespace launcher {

struct InstallResult {
  enum class End { kInstalled, kFailed, kDiffers, kBlocked, kInUse };
  End end = End::kFailed;
  std::string detail;
  std::vector<std::string> kept;

  explicit operator bool() const { return end == End::kInstalled; }
};

InstallResult install_package(const char* archive_path, const PackageIndex& index);

InstallResult install_unindexed(const char* archive_path);

InstallResult install_staged(const Staged& staged, const PackageIndex& index);
InstallResult install_changed(const Staged& staged, const PackageIndex& staged_lines,
                              const PackageIndex& index, const UnchangedFiles& unchanged);

bool clear_interrupted_installation();

// Leaves the mark of an installation cut short (an empty staging folder), so
// that the next run finishes it from the kept archive instead of a download.
void mark_installation_unfinished();

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_PACKAGE_INSTALL_H_
