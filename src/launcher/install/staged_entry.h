// One entry that staging wrote, as the moves into place need it.
//
// Contract: `path` is the entry's path as the archive names it (a folder's
// without its trailing "/"), relative to the staging folder; `kind` is what
// was written there. A path is listed once, with the kind of the last entry
// the archive gave it; the same place named in two spellings ("a/./b" and
// "a/b") is listed twice, and its second move then fails.
#ifndef BRINDEL_LAUNCHER_STAGED_ENTRY_H_
#define BRINDEL_LAUNCHER_STAGED_ENTRY_H_

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace launcher {

struct StagedEntry {
  enum class Kind { kFolder, kFile, kLink };
  std::filesystem::path path;
  Kind kind = Kind::kFile;

  bool is_folder() const { return kind == Kind::kFolder; }
};

// An entry's path as the archive names it, spelt as `path` above: without a
// folder's trailing "/".
inline std::string staged_path(std::string entry_path) {
  while (entry_path.size() > 1 && entry_path.back() == '/') entry_path.pop_back();
  return entry_path;
}

// What a staging left in the staging folder: its entries, and the version
// file's content, held back (nothing when the archive holds none).
struct Staged {
  std::vector<StagedEntry> entries;
  std::optional<std::string> version;
};

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_STAGED_ENTRY_H_
