/*
 * Flattens a folder into a sorted map from path to a text standing for its content, then compares
 * such maps purely by string equality. A change of kind, such as a file becoming a folder,
 * therefore shows up like a change of bytes. The comparisons never touch the disk, so each
 * snapshot must be taken at the moment it stands for.
 */
#include "folder_tree.h"

#include <system_error>

#include "file_content.h"

namespace fault_test {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSupportLog = "brindellauncher.log";
constexpr const char* kRunLock = "brindellauncher.lock";

std::string content_of(const fs::directory_entry& entry) {
  // Must come before the folder test, which follows links and would record a link to a folder as
  // "<folder>".
  if (entry.is_symlink())
    return "-> " + fs::read_symlink(entry.path()).string();
  if (entry.is_directory())
    return "<folder>";
  // A file that yields no content is recorded like an empty one.
  return test_support::file_content(entry.path()).value_or("");
}

// Long contents are shortened in reports; the paths are what matters.
std::string shown(const std::string& content) {
  constexpr std::size_t kShown = 40;
  if (content.size() <= kShown)
    return "\"" + content + "\"";
  return std::to_string(content.size()) + " bytes";
}

}  // namespace

FolderTree snapshot(const fs::path& root, const std::set<std::string>& skip) {
  FolderTree tree;
  std::error_code error;
  if (!fs::exists(root, error))
    return tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string relative = it->path().lexically_relative(root).generic_string();
    if (skip.count(relative) != 0 || it->path().filename() == kSupportLog ||
        it->path().filename() == kRunLock) {
      // Skipping the entry alone would not keep the next increment from descending into it.
      if (it->is_directory() && !it->is_symlink())
        it.disable_recursion_pending();
      continue;
    }
    tree[relative] = content_of(*it);
  }
  return tree;
}

std::vector<std::string> wrong_paths(const FolderTree& before, const FolderTree& after,
                                     const FolderTree& healthy) {
  std::vector<std::string> wrong;
  for (const auto& [path, content] : after) {
    const auto earlier = before.find(path);
    const auto good = healthy.find(path);
    // Either match is enough, so old and new files may be mixed: with "a" before and "b" healthy,
    // only a third content is reported.
    if ((earlier != before.end() && earlier->second == content) ||
        (good != healthy.end() && good->second == content)) {
      continue;
    }
    wrong.push_back(path + " holds " + shown(content));
  }
  return wrong;
}

std::vector<std::string> changed_paths(const FolderTree& before, const FolderTree& after) {
  std::vector<std::string> changed;
  for (const auto& [path, content] : before) {
    const auto now = after.find(path);
    if (now == after.end())
      changed.push_back(path + " is gone");
    else if (now->second != content)
      changed.push_back(path + " now holds " + shown(now->second));
  }
  for (const auto& [path, content] : after) {
    // Paths in both maps were compared above, leaving only additions.
    if (before.count(path) == 0)
      changed.push_back(path + " appeared");
  }
  return changed;
}

}  // namespace fault_test
