// Moving what was staged into its place, one entry at a time.
//
// Contract: every path is relative to the current folder; the entries are
// those stage_archive() listed below `staging`. moves_allowed() tells, before
// anything moves, whether every entry can take its place in the current
// folder without writing through a symbolic link (FolderGuard) and without a
// file or link taking the place of a folder. move_staged() puts them there in
// the listed order: the folders on the way to an entry are made where they
// are missing, a folder entry that is not there is made with the staged
// folder's permissions, a folder that is there stays as it is, and a file or
// link is renamed over whatever has its name; nothing else of the current
// folder is touched. It adds every folder that gained a name to
// `changed_folders` ("." for the current folder itself) and stops at the
// first move that fails.
#ifndef BRINDEL_LAUNCHER_STAGED_MOVES_H_
#define BRINDEL_LAUNCHER_STAGED_MOVES_H_

#include <filesystem>
#include <set>
#include <vector>

#include "staged_entry.h"

namespace launcher {

bool moves_allowed(const std::vector<StagedEntry>& entries);

bool move_staged(const std::filesystem::path& staging, const std::vector<StagedEntry>& entries,
                 std::set<std::filesystem::path>& changed_folders);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_STAGED_MOVES_H_
