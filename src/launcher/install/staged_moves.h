// Moving what was staged into its place.
//
// Contract: every path is relative to the current folder; the entries are
// those a staging listed below `staging` (staged_entry.h). moves_allowed() tells, before
// anything moves, whether every entry can take its place in the current
// folder without writing through a symbolic link (FolderGuard) and without a
// file or link taking the place of a folder. move_staged() puts them there in
// the listed order. A folder that is there stays as it is. A folder that is
// not there, whether an entry of its own or only on the way to one, is
// renamed whole from staging into its place, with the permissions the
// archive gave it and everything staged below it; the entries below it then
// need no move of their own (a package folder not there yet goes with one
// rename). A file or link whose folder is there is renamed over whatever has
// its name. Nothing else of the current folder is touched. It gives the
// folders whose names must be flushed: every folder that gained a name ("."
// for the current folder itself) and every folder moved whole or below one,
// whose names were made while staging, in `changed_folders`. It stops at
// the first move that fails and tells how (renames_end.h): a file held open
// by another program, in its place or in staging, is named by its place.
#ifndef BRINDEL_LAUNCHER_STAGED_MOVES_H_
#define BRINDEL_LAUNCHER_STAGED_MOVES_H_

#include <filesystem>
#include <set>
#include <vector>

#include "renames_end.h"
#include "staged_entry.h"

namespace launcher {

bool moves_allowed(const std::vector<StagedEntry>& entries);

RenamesEnd move_staged(const std::filesystem::path& staging,
                       const std::vector<StagedEntry>& entries,
                       std::set<std::filesystem::path>& changed_folders);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_STAGED_MOVES_H_
