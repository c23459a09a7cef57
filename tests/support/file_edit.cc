#include "file_edit.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <stdexcept>

namespace test_support {

void rewrite_keeping_mtime(const std::filesystem::path& path, const std::string& content) {
  struct stat before;
  if (stat(path.c_str(), &before) != 0)
    throw std::runtime_error("cannot look at " + path.string());
  {
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    if (!file.write(content.data(), static_cast<std::streamsize>(content.size())) || !file.flush())
      throw std::runtime_error("cannot rewrite " + path.string());
  }
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
    throw std::runtime_error("cannot set the times of " + path.string());
}

}  // namespace test_support
