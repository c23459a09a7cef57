// Renaming many files from one folder into another through the two folders
// held open, so that the path to them is not walked again for every file.
//
// Contract: an OpenFolder holds the folder at `path` (relative to the current
// folder, or absolute) while it lives; is_open() tells whether that worked.
// move_file() renames the file or link `name` (a single name) of the folder
// `from` to the same name in the folder `to`, replacing a file or link of
// that name there in one step, and never a folder; false when nothing was
// renamed. On POSIX the folders are held by descriptors (renameat); Windows
// renames by path in any case, and there the folders are held by their
// paths.
#ifndef BRINDEL_UTILS_PLATFORM_FOLDER_MOVES_H_
#define BRINDEL_UTILS_PLATFORM_FOLDER_MOVES_H_

#include <cstdint>
#include <filesystem>

namespace platform {

class OpenFolder {
 public:
  explicit OpenFolder(const std::filesystem::path& path);
  ~OpenFolder();
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;

  bool is_open() const;

 private:
  friend bool move_file(const OpenFolder& from, const OpenFolder& to,
                        const std::filesystem::path& name);

  std::filesystem::path path_;
  std::intptr_t handle_;  // a descriptor; unused on Windows
};

bool move_file(const OpenFolder& from, const OpenFolder& to, const std::filesystem::path& name);

}  // namespace platform

#endif  // BRINDEL_UTILS_PLATFORM_FOLDER_MOVES_H_
