/*
 * Sorts out what stands in the way of a new package and what the old one leaves behind, by
 * comparing names on disk with the two indexes. The work falls into two halves. Before the staged
 * entries move in, each path is walked from the top down to find items of the wrong kind, and
 * those the previous index accounts for are then renamed into a side folder. Separately, files and
 * folders that only the previous index lists are deleted, files first. Both halves look names up
 * through the same folded table.
 */
#include "replaced_items.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "archive_entry_rules.h"
#include "file_hash.h"
#include "fixed_names.h"
#include "folder_guard.h"
#include "index_file.h"
#include "platform/file_stamp.h"
#include "platform/item_kind.h"
#include "util/utf8_path.h"

namespace launcher {

namespace {

namespace fs = std::filesystem;
using platform::ItemKind;

// Only the bytes A to Z change, so "Data/Map.PAK" becomes "data/map.pak" while letters beyond
// ASCII still compare exactly.
std::string folded(std::string name) {
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

// The index's names, folded, each with its kind.
using Listed = std::unordered_map<std::string, IndexEntry::Kind>;

// staged_path() drops a folder line's trailing "/", so "data/" in the index meets "data" as a path
// on disk spells it. Of two names that fold alike, the first keeps its kind.
Listed listed_names(const PackageIndex& index) {
  Listed names;
  for (const IndexEntry& line : index.entries)
    names.emplace(folded(staged_path(line.name)), line.kind);
  return names;
}

bool lists_as(const Listed& listed, const std::string& path, IndexEntry::Kind kind) {
  const auto found = listed.find(folded(path));
  return found != listed.end() && found->second == kind;
}

// A folder may be replaced only when all it holds came from the package.
// The walk stops at the first link, before the iterator could go through it
// (on Windows it reads a junction as a folder).
bool folder_is_all_listed(const Listed& listed, const std::string& folder) {
  // A folder that cannot be opened or read to its end leaves `error` set and counts as not all
  // listed, so it is never moved aside on a partial look.
  std::error_code error;
  fs::recursive_directory_iterator at(util::utf8_path(folder), error);
  for (const fs::recursive_directory_iterator end; !error && at != end; at.increment(error)) {
    const ItemKind kind = platform::item_kind(at->path());
    const std::string path = util::utf8_generic(at->path());
    if (kind == ItemKind::kFolder
            ? !lists_as(listed, path, IndexEntry::Kind::kFolder)
            : kind != ItemKind::kFile || !lists_as(listed, path, IndexEntry::Kind::kFile)) {
      return false;
    }
  }
  return !error;
}

enum class Found { kNothing, kFolder, kOther };

// A link lands in kOther with plain files, even one that points to a folder, so it never passes as
// a folder on the way.
Found found_at(const std::string& path) {
  switch (platform::item_kind(util::utf8_path(path))) {
    case ItemKind::kNothing:
      return Found::kNothing;
    case ItemKind::kFolder:
      return Found::kFolder;
    default:
      return Found::kOther;
  }
}

// Checks one staged entry after another and remembers what it found at each path, so folders
// shared by many entries are looked at on disk once. The memory holds because nothing is moved
// while the checks run.
class WayCheck {
 public:
  WayCheck(const PackageIndex* previous, ItemsInTheWay& way) : way_(way) {
    // Without a previous index the table stays empty, and whatever is in the way blocks.
    if (previous != nullptr)
      listed_ = listed_names(*previous);
  }

  // False once something blocks.
  bool check(const StagedEntry& entry) {
    const std::vector<std::string> parts = path_components(util::utf8_generic(entry.path));
    std::string path;
    // For a file "a/b/c.txt" the turns look at "a", "a/b" and "a/b/c.txt": the first two must be
    // folders, the last must not be one.
    for (std::size_t i = 0; i < parts.size(); ++i) {
      path += (i == 0 ? "" : "/") + parts[i];
      const bool must_be_folder = i + 1 < parts.size() || entry.is_folder();
      const Found found = look(path);
      // Where nothing is there, nothing can be below it either, so the rest of the path is free.
      if (found == Found::kNothing)
        return true;
      // The walk ends here either way: an item that may be replaced is no folder, so nothing
      // deeper can be in the way.
      if (must_be_folder && found != Found::kFolder)
        return in_the_way(path, IndexEntry::Kind::kFile);
      if (!must_be_folder && found == Found::kFolder)
        return in_the_way(path, IndexEntry::Kind::kFolder);
    }
    return true;
  }

 private:
  Found look(const std::string& path) {
    const auto known = seen_.find(path);
    if (known != seen_.end())
      return known->second;
    return seen_.emplace(path, found_at(path)).first->second;
  }

  bool in_the_way(const std::string& path, IndexEntry::Kind kind) {
    // Later entries below the same item meet it again; it was accepted the first time and must be
    // listed for moving only once.
    if (!replaced_.insert(path).second)
      return true;
    // A link is never the package's: the index lists files and folders only.
    const bool ours = kind == IndexEntry::Kind::kFolder
                          ? lists_as(listed_, path, kind) && folder_is_all_listed(listed_, path)
                          : lists_as(listed_, path, kind) &&
                                platform::item_kind(util::utf8_path(path)) == ItemKind::kFile;
    if (!ours) {
      way_.blocking = path;
      return false;
    }
    way_.replaced.push_back(path);
    return true;
  }

  ItemsInTheWay& way_;
  Listed listed_;
  std::unordered_map<std::string, Found> seen_;
  std::unordered_set<std::string> replaced_;
};

// Whether the file at `line`'s name still holds the bytes the package put
// there: the record vouches for it, or its size and hash are the line's.
// A file without a stamp (on Windows a placeholder of a cloud file) is
// judged by its size and bytes alone.
bool holds_its_line(const IndexEntry& line, const InstalledRecord* record) {
  const std::optional<platform::FileStamp> stamp = platform::file_stamp(util::utf8_path(line.name));
  std::error_code error;
  // The size is compared first, which spares reading a file that already differs. `error` can only
  // be set where there is no stamp.
  const std::uint64_t size = stamp ? stamp->size : fs::file_size(util::utf8_path(line.name), error);
  if (error || size != line.size)
    return false;
  const platform::FileStamp* recorded = record != nullptr ? record->stamp_for(line) : nullptr;
  // A stamp that differs does not yet mean changed content; the hash below decides. A file that
  // cannot be hashed counts as changed and so stays.
  if (stamp && recorded != nullptr && *recorded == *stamp)
    return true;
  const std::optional<FileDigest> digest = hash_file(util::utf8_path(line.name));
  return digest && digest->size == line.size && digest->hash == line.hash;
}

}  // namespace

std::optional<PackageIndex> read_installed_index() {
  PackageIndexParse parsed = read_package_index_file(kInstalledIndex);
  if (!parsed.ok())
    return std::nullopt;
  return std::move(parsed.index);
}

ItemsInTheWay items_in_the_way(const std::vector<StagedEntry>& entries,
                               const PackageIndex* previous) {
  ItemsInTheWay way;
  WayCheck check(previous, way);
  for (const StagedEntry& entry : entries) {
    if (!check.check(entry))
      break;
  }
  return way;
}

RenamesEnd move_aside(const std::vector<std::string>& replaced) {
  // create_directory() gives false for a folder that already exists, so leftovers of an earlier
  // run must go first or the move fails before any rename.
  remove_replaced();
  std::error_code error;
  if (!replaced.empty() && !fs::create_directory(kReplacedFolder, error))
    return {platform::MoveEnd::kFailed, {}};
  std::size_t number = 0;
  // Items are named "0", "1" and so on, so "a/x" and "b/x" cannot clash and no parent folders are
  // needed.
  for (const std::string& path : replaced) {
    const platform::MoveEnd end = platform::move_path(
        util::utf8_path(path), fs::path(kReplacedFolder) / std::to_string(number++));
    if (end != platform::MoveEnd::kMoved)
      return renames_stopped(end, util::utf8_path(path));
  }
  return {};
}

void remove_replaced() {
  platform::remove_tree(kReplacedFolder);
}

std::vector<std::string> remove_dropped(const PackageIndex& previous, const PackageIndex& index,
                                        const InstalledRecord* record) {
  const Listed kept = listed_names(index);
  std::vector<std::string> folders;
  std::vector<std::string> left;
  FolderGuard guard;
  std::error_code error;
  for (const IndexEntry& line : previous.entries) {
    const std::string path = staged_path(line.name);
    // The kind is not compared: a name the new index has in either kind is not dropped.
    if (kept.count(folded(path)) != 0)
      continue;
    if (line.is_folder()) {
      folders.push_back(path);
    } else if (guard.allows(path, false) &&
               platform::item_kind(util::utf8_path(path)) == ItemKind::kFile) {
      if (holds_its_line(line, record))
        fs::remove(util::utf8_path(path), error);
      else
        left.push_back(path);
    }
  }
  // Deepest first, so that a folder emptied of its folders goes too.
  std::sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) {
    // Depth is the number of separators: "a/b/c" has 2 and goes before "a/b" with 1 and "a" with
    // 0.
    return std::count(a.begin(), a.end(), '/') > std::count(b.begin(), b.end(), '/');
  });
  for (const std::string& folder : folders) {
    if (guard.allows(folder, true) &&
        platform::item_kind(util::utf8_path(folder)) == ItemKind::kFolder)
      fs::remove(util::utf8_path(folder), error);  // only when empty
  }
  return left;
}

}  // namespace launcher
