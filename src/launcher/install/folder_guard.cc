#include "folder_guard.h"

#include <filesystem>
#include <vector>

#include "platform/item_kind.h"
#include "util/utf8_path.h"

namespace launcher {

namespace {

namespace fs = std::filesystem;

// The components of the entry path as the platform reads a path (on Windows a
// backslash separates too, and "C:" is a root name), without empty and "."
// ones; false when the path is rooted anywhere or climbs with "..".
bool relative_components(const std::string& entry_path, std::vector<fs::path>& components) {
  const fs::path path = util::utf8_path(entry_path);
  if (entry_path.empty() || path.has_root_name() || path.has_root_directory())
    return false;
  for (const fs::path& component : path) {
    if (component == "..")
      return false;
    if (!component.empty() && component != ".")
      components.push_back(component);
  }
  return true;
}

}  // namespace

bool FolderGuard::allows(const std::string& entry_path, bool is_folder) {
  std::vector<fs::path> components;
  if (!relative_components(entry_path, components))
    return false;
  if (components.empty())
    return is_folder;  // the current folder itself
  const std::size_t folders = is_folder ? components.size() : components.size() - 1;
  fs::path prefix;
  for (std::size_t i = 0; i < folders; ++i) {
    prefix /= components[i];
    std::string key = util::utf8_generic(prefix);
    if (real_folders_.count(key) != 0)
      continue;
    // The item itself, never what a link or a junction leads to.
    const platform::ItemKind kind = platform::item_kind(root_ / prefix);
    if (kind == platform::ItemKind::kNothing)
      return true;  // made fresh, as a real folder, by the unpacking
    if (kind != platform::ItemKind::kFolder)
      return false;
    real_folders_.insert(std::move(key));
  }
  return true;
}

bool FolderGuard::remembers(const std::string& entry_path) const {
  std::vector<fs::path> components;
  if (!relative_components(entry_path, components))
    return false;
  fs::path path;
  for (const fs::path& component : components) path /= component;
  return real_folders_.count(util::utf8_generic(path)) != 0;
}

}  // namespace launcher
