#include "staged_moves.h"

#include <string>
#include <system_error>
#include <unordered_set>

#include "folder_guard.h"

namespace launcher {

namespace {

namespace fs = std::filesystem;

fs::path folder_of(const fs::path& path) {
  return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

// The moves of one installation, and the folders known to be there.
class Mover {
 public:
  Mover(const fs::path& staging, std::set<fs::path>& changed_folders)
      : staging_(staging), changed_folders_(changed_folders) {}

  bool move(const StagedEntry& entry) {
    if (!make_folder(entry.path.parent_path(), nullptr))
      return false;
    if (entry.is_folder()) {
      // Takes the staged folder's permissions, as the archive gave them.
      const fs::path staged = staging_ / entry.path;
      return make_folder(entry.path, &staged);
    }
    std::error_code error;
    // Replaces a file that is there in one step, on Windows too.
    fs::rename(staging_ / entry.path, entry.path, error);
    if (error)
      return false;
    note_changed(folder_of(entry.path));
    return true;
  }

 private:
  // Makes `folder` and the folders on the way to it where they are missing
  // (moves_allowed() saw that none of them is anything but a folder).
  bool make_folder(const fs::path& folder, const fs::path* permissions_of) {
    if (folder.empty() || known_.count(folder.string()) != 0)
      return true;
    std::error_code error;
    if (!fs::exists(fs::symlink_status(folder, error))) {
      if (!make_folder(folder.parent_path(), nullptr))
        return false;
      const bool made = permissions_of != nullptr
                            ? fs::create_directory(folder, *permissions_of, error)
                            : fs::create_directory(folder, error);
      if (!made)
        return false;
      note_changed(folder_of(folder));
    }
    known_.insert(folder.string());
    return true;
  }

  // Paths compare component by component, so the set is kept from the
  // same folder being offered once for every file moved into it.
  void note_changed(const fs::path& folder) {
    if (changed_.insert(folder.string()).second)
      changed_folders_.insert(folder);
  }

  const fs::path& staging_;
  std::set<fs::path>& changed_folders_;
  std::unordered_set<std::string> known_;
  std::unordered_set<std::string> changed_;
};

}  // namespace

bool moves_allowed(const std::vector<StagedEntry>& entries) {
  FolderGuard guard;
  // Nothing moves before all are checked, so a folder found safe on the way
  // to one file is safe on the way to the next.
  std::unordered_set<std::string> safe_folders;
  for (const StagedEntry& entry : entries) {
    const bool checked =
        !entry.is_folder() && safe_folders.count(entry.path.parent_path().string());
    if (!checked && !guard.allows(entry.path.generic_string(), entry.is_folder()))
      return false;
    if (!entry.is_folder())
      safe_folders.insert(entry.path.parent_path().string());
    std::error_code ignored;
    if (!entry.is_folder() && fs::is_directory(fs::symlink_status(entry.path, ignored)))
      return false;
  }
  return true;
}

bool move_staged(const fs::path& staging, const std::vector<StagedEntry>& entries,
                 std::set<fs::path>& changed_folders) {
  Mover mover(staging, changed_folders);
  for (const StagedEntry& entry : entries) {
    if (!mover.move(entry))
      return false;
  }
  return true;
}

}  // namespace launcher
