#include "platform/folder_moves.h"

#include <windows.h>

namespace platform {

OpenFolder::OpenFolder(const std::filesystem::path& path) : path_(path), handle_(-1) {}

OpenFolder::~OpenFolder() = default;

bool OpenFolder::is_open() const {
  return true;
}

MoveEnd move_file(const OpenFolder& from, const OpenFolder& to, const std::filesystem::path& name) {
  return move_path(from.path_ / name, to.path_ / name);
}

MoveEnd move_path(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Replaces a file that is there in one step, and refuses a folder. A file
  // opened without FILE_SHARE_DELETE (a running program, a scan under way)
  // can be neither renamed nor replaced until it is closed.
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0)
    return MoveEnd::kMoved;
  switch (GetLastError()) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_ACCESS_DENIED:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return MoveEnd::kInUse;
    default:
      return MoveEnd::kFailed;
  }
}

}  // namespace platform
