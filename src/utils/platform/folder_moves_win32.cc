#include "platform/folder_moves.h"

#include <system_error>

namespace platform {

OpenFolder::OpenFolder(const std::filesystem::path& path) : path_(path), handle_(-1) {}

OpenFolder::~OpenFolder() = default;

bool OpenFolder::is_open() const {
  return true;
}

bool move_file(const OpenFolder& from, const OpenFolder& to, const std::filesystem::path& name) {
  std::error_code error;
  // Replaces a file that is there in one step, and refuses a folder.
  std::filesystem::rename(from.path_ / name, to.path_ / name, error);
  return !error;
}

}  // namespace platform
