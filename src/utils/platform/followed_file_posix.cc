/*
 * Holds one read-only descriptor from construction to destruction and reads through it at offsets
 * the caller gives, so no file position is kept between calls.
 */
#include "platform/followed_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

FollowedFile::FollowedFile(const char* path) : handle_(open(path, O_RDONLY | O_CLOEXEC)) {}

FollowedFile::~FollowedFile() {
  if (is_open())
    close(static_cast<int>(handle_));
}

bool FollowedFile::is_open() const {
  return handle_ >= 0;
}

long long FollowedFile::read_at(std::uint64_t offset, void* data, std::size_t size) {
  if (!is_open())
    return -1;
  for (;;) {
    const ssize_t got = pread(static_cast<int>(handle_), data, size, static_cast<off_t>(offset));
    // A signal that arrives before any byte is read gives EINTR and another try; 0 at the end of
    // the file returns at once.
    if (got >= 0 || errno != EINTR)
      return got;
  }
}

}  // namespace platform
