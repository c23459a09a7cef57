#include "platform/folder_moves.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace platform {

namespace {

MoveEnd move_end(int result) {
  if (result == 0)
    return MoveEnd::kMoved;
  return errno == EBUSY || errno == ETXTBSY ? MoveEnd::kInUse : MoveEnd::kFailed;
}

}  // namespace

OpenFolder::OpenFolder(const std::filesystem::path& path)
    : handle_(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

OpenFolder::~OpenFolder() {
  if (is_open())
    close(static_cast<int>(handle_));
}

bool OpenFolder::is_open() const {
  return handle_ >= 0;
}

MoveEnd move_file(const OpenFolder& from, const OpenFolder& to, const std::filesystem::path& name) {
  if (!from.is_open() || !to.is_open())
    return MoveEnd::kFailed;
  // renameat replaces a file or link in one step and refuses to put a file
  // in a folder's place (EISDIR), as rename does.
  return move_end(renameat(static_cast<int>(from.handle_), name.c_str(),
                           static_cast<int>(to.handle_), name.c_str()));
}

MoveEnd move_path(const std::filesystem::path& from, const std::filesystem::path& to) {
  return move_end(rename(from.c_str(), to.c_str()));
}

}  // namespace platform
