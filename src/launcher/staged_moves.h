// Moving what was staged into its place, one entry at a time.
//
// Contract: every path is relative to the current folder. staged_entries()
// lists what lies below `staging` (the relative paths of its folders, files
// and links, never following a link), each folder before what it holds; an
// empty list and false when the folder cannot be read. moves_allowed() tells,
// before anything moves, whether every entry can take its place in the
// current folder without writing through a symbolic link (FolderGuard) and
// without a file or link taking the place of a folder. move_staged() puts
// them there in the listed order: a folder that is not there is made (with
// the staged folder's permissions), a folder that is there stays as it is,
// and a file or link is renamed over whatever has its name; nothing else of
// the current folder is touched. It adds every folder that gained a name to
// `changed_folders` ("." for the current folder itself) and stops at the
// first move that fails.
#ifndef BRINDEL_LAUNCHER_STAGED_MOVES_H_
#define BRINDEL_LAUNCHER_STAGED_MOVES_H_

#include <filesystem>
#include <set>
#include <vector>

namespace launcher {

struct StagedEntry {
  std::filesystem::path path;  // relative to the staging folder
  bool is_folder = false;
};

bool staged_entries(const std::filesystem::path& staging, std::vector<StagedEntry>& entries);

bool moves_allowed(const std::vector<StagedEntry>& entries);

bool move_staged(const std::filesystem::path& staging, const std::vector<StagedEntry>& entries,
                 std::set<std::filesystem::path>& changed_folders);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_STAGED_MOVES_H_
