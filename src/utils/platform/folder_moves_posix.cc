#include "platform/folder_moves.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace platform {

OpenFolder::OpenFolder(const std::filesystem::path& path)
    : handle_(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

OpenFolder::~OpenFolder() {
  if (is_open())
    close(static_cast<int>(handle_));
}

bool OpenFolder::is_open() const {
  return handle_ >= 0;
}

bool move_file(const OpenFolder& from, const OpenFolder& to, const std::filesystem::path& name) {
  // renameat replaces a file or link in one step and refuses to put a file
  // in a folder's place (EISDIR), as rename does.
  return from.is_open() && to.is_open() &&
         renameat(static_cast<int>(from.handle_), name.c_str(), static_cast<int>(to.handle_),
                  name.c_str()) == 0;
}

}  // namespace platform
