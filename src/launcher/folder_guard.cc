/*
 * Decides whether an archive entry may be unpacked at its path, by looking up the folders above it
 * on disk from the top down. The ones found to be real folders go into real_folders_, which spares
 * later entries the lookup and answers remembers().
 */
#include "folder_guard.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "archive_entry_rules.h"

namespace launcher {

namespace {

std::string joined(const std::vector<std::string>& components, std::size_t count) {
  std::string path;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0)
      path += '/';
    path += components[i];
  }
  return path;
}

}  // namespace

bool FolderGuard::allows(const std::string& entry_path, bool is_folder) {
  if (entry_path.empty() || entry_path.front() == '/')
    return false;
  const std::vector<std::string> components = path_components(entry_path);
  if (components.empty())
    return is_folder;  // the current folder itself
  for (const std::string& component : components) {
    if (component == "..")
      return false;
  }
  // A file's own name is not looked up: the file "a/b/c" checks "a" and "a/b", the folder "a/b/c"
  // all three.
  const std::size_t folders = is_folder ? components.size() : components.size() - 1;
  for (std::size_t count = 1; count <= folders; ++count) {
    std::string prefix = joined(components, count);
    if (real_folders_.count(prefix) != 0)
      continue;
    std::error_code error;
    // symlink_status looks at the link itself, never at what it leads to.
    const std::filesystem::file_status status = std::filesystem::symlink_status(prefix, error);
    if (status.type() == std::filesystem::file_type::not_found)
      return true;  // made fresh, as a real folder, by the unpacking
    // A link to a folder fails here, and so does a lookup that ended in an error, since neither
    // has the directory type.
    if (status.type() != std::filesystem::file_type::directory)
      return false;
    real_folders_.insert(std::move(prefix));
  }
  return true;
}

bool FolderGuard::remembers(const std::string& entry_path) const {
  const std::vector<std::string> components = path_components(entry_path);
  return real_folders_.count(joined(components, components.size())) != 0;
}

}  // namespace launcher
