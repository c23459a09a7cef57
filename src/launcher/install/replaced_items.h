// What an update does with the items of the installed package that the new
// package no longer has, or has as the other kind (a file where a folder was,
// or the other way round).
//
// Contract: every function runs with the working folder current; paths are
// relative to it, "/"-separated as the index spells them. Names are compared
// with ASCII case ignored, as Windows compares them, so that a name that
// only changed its case is never taken for a dropped one.
// read_installed_index() reads the index kept beside the installed package
// (kInstalledIndex); nothing when there is none or it cannot be read whole.
// items_in_the_way() looks, for every staged entry, for the first item on
// its way (the folders above it, then its own place) that is there as the
// other kind: a file or a link where a folder must be, a real folder where a
// file must go. Such an item is to be replaced when `previous` (null: none
// known) lists it as what it is, and, for a folder, everything below it too;
// otherwise it is the client's own and `blocking` names it (the first one
// met), and nothing may move. move_aside() renames the items to be replaced
// into kReplacedFolder, made afresh, one by one, and stops at the first that
// fails (renames_end.h: an item held open is named by its path).
// remove_replaced() removes that folder whole, a link in it or in its place
// as the link alone (platform::remove_tree()).
// remove_dropped() removes the files that `previous` lists and `index` does
// not, then such folders once they are empty, deepest first; never through
// a link and never a link, and never anything no index listed. A dropped
// file goes only while it still holds what its line in `previous` says: its
// size, and its hash, for which `record` (the record of the files installed
// under `previous`, null: none) stands in where it vouches for the file
// (installed_record.h). A file the participant or the client changed stays,
// and so does its folder; the result names each such file, for the caller
// to report.
#ifndef BRINDEL_LAUNCHER_REPLACED_ITEMS_H_
#define BRINDEL_LAUNCHER_REPLACED_ITEMS_H_

#include <optional>
#include <string>
#include <vector>

#include "installed_record.h"
#include "package_index.h"
#include "renames_end.h"
#include "staged_entry.h"

namespace launcher {

std::optional<PackageIndex> read_installed_index();

struct ItemsInTheWay {
  std::vector<std::string> replaced;
  std::optional<std::string> blocking;
};

ItemsInTheWay items_in_the_way(const std::vector<StagedEntry>& entries,
                               const PackageIndex* previous);

RenamesEnd move_aside(const std::vector<std::string>& replaced);
void remove_replaced();

std::vector<std::string> remove_dropped(const PackageIndex& previous, const PackageIndex& index,
                                        const InstalledRecord* record);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_REPLACED_ITEMS_H_
