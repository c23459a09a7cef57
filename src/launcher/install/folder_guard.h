// Keeps extract_archive from writing through a link.
//
// Contract: FolderGuard answers, for one entry path at a time, whether every
// folder on the way to it (and, for a folder entry, the folder itself) is
// either a real folder or not there yet, never a link (a symbolic link, on
// Windows also a junction: see platform/item_kind.h) or anything else; paths
// that are rooted in any way (absolute, or on Windows a drive or a leading
// backslash) and paths with ".." are refused outright. It looks at
// each folder on the disk once and remembers the real ones, so an archive of
// many files in few folders costs a handful of status calls in all; forget()
// drops what it remembers, for when an entry may have replaced a folder.
// Paths are relative to the guard's root folder (the current folder unless
// one is given) and are remembered as such; "/" separates them everywhere,
// and on Windows a backslash too.
#ifndef BRINDEL_LAUNCHER_FOLDER_GUARD_H_
#define BRINDEL_LAUNCHER_FOLDER_GUARD_H_

#include <filesystem>
#include <string>
#include <unordered_set>
#include <utility>

namespace launcher {

class FolderGuard {
 public:
  explicit FolderGuard(std::filesystem::path root = {}) : root_(std::move(root)) {}

  bool allows(const std::string& entry_path, bool is_folder);
  // True when `entry_path` is a folder this guard remembers as real.
  bool remembers(const std::string& entry_path) const;
  void forget() { real_folders_.clear(); }

 private:
  std::filesystem::path root_;
  std::unordered_set<std::string> real_folders_;
};

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_FOLDER_GUARD_H_
