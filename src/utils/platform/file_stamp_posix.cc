#include "platform/file_stamp.h"

#include <sys/stat.h>

namespace platform {

namespace {

std::int64_t nanoseconds(const struct timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

}  // namespace

std::optional<FileStamp> file_stamp(const std::filesystem::path& path) {
  struct stat item;
  if (lstat(path.c_str(), &item) != 0 || !S_ISREG(item.st_mode))
    return std::nullopt;
  FileStamp stamp;
  stamp.size = static_cast<std::uint64_t>(item.st_size);
  stamp.modified = nanoseconds(item.st_mtim);
  stamp.changed = nanoseconds(item.st_ctim);
  stamp.device = static_cast<std::uint64_t>(item.st_dev);
  stamp.id_low = static_cast<std::uint64_t>(item.st_ino);
  return stamp;
}

}  // namespace platform
