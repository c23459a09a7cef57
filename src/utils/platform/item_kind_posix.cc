#include "platform/item_kind.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace platform {

ItemKind item_kind(const std::filesystem::path& path) {
  struct stat item;
  if (lstat(path.c_str(), &item) != 0)
    return errno == ENOENT || errno == ENOTDIR ? ItemKind::kNothing : ItemKind::kOther;
  if (S_ISLNK(item.st_mode))
    return ItemKind::kLink;
  if (S_ISDIR(item.st_mode))
    return ItemKind::kFolder;
  return S_ISREG(item.st_mode) ? ItemKind::kFile : ItemKind::kOther;
}

// std::filesystem looks at each item with lstat here, so it removes a
// symbolic link as the link and never descends through one.
bool remove_tree(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::remove_all(path, error);
  return !error && item_kind(path) == ItemKind::kNothing;
}

}  // namespace platform
