#include "staged_moves.h"

#include <system_error>

#include "folder_guard.h"

namespace launcher {

namespace {

namespace fs = std::filesystem;

fs::path folder_of(const fs::path& path) {
  return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

bool move_one(const fs::path& staging, const StagedEntry& entry,
              std::set<fs::path>& changed_folders) {
  std::error_code error;
  if (entry.is_folder) {
    if (fs::exists(fs::symlink_status(entry.path, error)))
      return true;
    // Takes the staged folder's permissions, as the archive gave them.
    if (!fs::create_directory(entry.path, staging / entry.path, error))
      return false;
  } else {
    // Replaces a file that is there in one step, on Windows too.
    fs::rename(staging / entry.path, entry.path, error);
    if (error)
      return false;
  }
  changed_folders.insert(folder_of(entry.path));
  return true;
}

}  // namespace

bool staged_entries(const fs::path& staging, std::vector<StagedEntry>& entries) {
  entries.clear();
  std::error_code error;
  // Without follow_directory_symlink a link is listed, never entered.
  fs::recursive_directory_iterator walk(staging, error);
  for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
    const bool is_folder = walk->symlink_status(error).type() == fs::file_type::directory;
    if (error)
      break;
    entries.push_back({walk->path().lexically_relative(staging), is_folder});
  }
  if (error)
    entries.clear();
  return !error;
}

bool moves_allowed(const std::vector<StagedEntry>& entries) {
  FolderGuard guard;
  for (const StagedEntry& entry : entries) {
    if (!guard.allows(entry.path.generic_string(), entry.is_folder))
      return false;
    std::error_code ignored;
    if (!entry.is_folder && fs::is_directory(fs::symlink_status(entry.path, ignored)))
      return false;
  }
  return true;
}

bool move_staged(const fs::path& staging, const std::vector<StagedEntry>& entries,
                 std::set<fs::path>& changed_folders) {
  for (const StagedEntry& entry : entries) {
    if (!move_one(staging, entry, changed_folders))
      return false;
  }
  return true;
}

}  // namespace launcher
