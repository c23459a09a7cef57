// Renaming many files from one folder into another through the two folders
// held open, so that the path to them is not walked again for every file.
//
// Contract: an OpenFolder holds the folder at `path` (relative to the current
// folder, or absolute) while it lives; is_open() tells whether that worked.
// move_file() renames the file or link `name` (a single name) of the folder
// `from` to the same name in the folder `to`, replacing a file or link of
// that name there in one step, and never a folder. move_path() renames the
// item at `from` (a file, link or folder) to `to` in the same way, by their
// paths. Both tell how the rename ended: done; refused because the item or
// the one it replaces is held open by another program (on Windows a sharing
// or access violation, as a running program or a virus scanner causes; on
// POSIX the item is busy, EBUSY or ETXTBSY); or failed for any other cause.
// Nothing was renamed unless it is done. On POSIX the folders are held by
// descriptors (renameat); Windows renames by path in any case, and there the
// folders are held by their paths.
#ifndef BRINDEL_UTILS_PLATFORM_FOLDER_MOVES_H_
#define BRINDEL_UTILS_PLATFORM_FOLDER_MOVES_H_

#include <cstdint>
#include <filesystem>

namespace platform {

enum class MoveEnd { kMoved, kInUse, kFailed };

class OpenFolder {
 public:
  explicit OpenFolder(const std::filesystem::path& path);
  ~OpenFolder();
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;

  bool is_open() const;

 private:
  friend MoveEnd move_file(const OpenFolder& from, const OpenFolder& to,
                           const std::filesystem::path& name);

  std::filesystem::path path_;
  std::intptr_t handle_;  // a descriptor; unused on Windows
};

MoveEnd move_file(const OpenFolder& from, const OpenFolder& to, const std::filesystem::path& name);

MoveEnd move_path(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace platform

#endif  // BRINDEL_UTILS_PLATFORM_FOLDER_MOVES_H_
