#include "staged_moves.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "folder_guard.h"
#include "platform/folder_moves.h"
#include "platform/item_kind.h"
#include "util/utf8_path.h"

namespace launcher {

namespace {

namespace fs = std::filesystem;
using Name = fs::path::string_type;
using NameView = std::basic_string_view<Name::value_type>;

// Entry paths are split by hand at their last separator ("/", on Windows a
// backslash too), and folders are known by views into them: building path
// objects for each entry cost more than all the checks and moves besides.
bool is_separator(Name::value_type c) {
  return c == '/' || c == fs::path::preferred_separator;
}

// Where the name of `path` starts, past its last separator (0: none).
std::size_t name_start(NameView path) {
  std::size_t start = path.size();
  while (start > 0 && !is_separator(path[start - 1])) --start;
  return start;
}

// The folder that holds `path` (empty: the current folder), and its name.
NameView folder_part(NameView path) {
  const std::size_t start = name_start(path);
  return path.substr(0, start > 0 ? start - 1 : 0);
}
NameView name_part(NameView path) {
  return path.substr(name_start(path));
}

fs::path path_of(NameView folder) {
  return folder.empty() ? fs::path(".") : fs::path(Name(folder));
}

// A name as a file system that ignores case, or drops trailing dots and
// blanks (Windows), may read it; empty for a name that only the disk can
// judge (a short name's "~", any character beyond ASCII).
Name loose_key(NameView name) {
  Name key;
  key.reserve(name.size());
  for (const auto c : name) {
    if (c == '~' || static_cast<unsigned long>(c) > 0x7f)
      return {};
    key.push_back(c >= 'A' && c <= 'Z' ? static_cast<Name::value_type>(c - 'A' + 'a') : c);
  }
  while (!key.empty() && (key.back() == '.' || key.back() == ' ')) key.pop_back();
  return key;
}

bool is_real_folder(const fs::path& path) {
  return platform::item_kind(path) == platform::ItemKind::kFolder;
}

// Tells whether a path of the current folder is a real folder (not a link to
// one), reading each folder once instead of looking at every path on its
// own: an update replaces thousands of files in a few folders. Only a name
// that a folder's name could be read as is looked at on the disk. The paths
// asked about must outlive it.
class FolderNames {
 public:
  bool is_folder(const fs::path& path) {
    const NameView folder = folder_part(path.native());
    auto [at, added] = folders_.try_emplace(folder);
    if (added)
      at->second = list(path_of(folder));
    if (!at->second)
      return is_real_folder(path);
    if (at->second->empty())
      return false;  // no folder in it, or not there at all
    const Name key = loose_key(name_part(path.native()));
    return (key.empty() || at->second->count(key) != 0) && is_real_folder(path);
  }

 private:
  // The keys of the real folders in `folder`: none for a folder that is not
  // there; nothing when it could not be read whole.
  using Keys = std::unordered_set<Name>;
  static std::optional<Keys> list(const fs::path& folder) {
    Keys keys;
    std::error_code error;
    fs::directory_iterator at(folder, error);
    if (error == std::errc::no_such_file_or_directory)
      return keys;
    for (const fs::directory_iterator end; !error && at != end; at.increment(error)) {
      // The type comes with the listing where the file system gives it. On
      // Windows a junction passes here as a folder; is_real_folder() then
      // tells it apart.
      if (!at->is_symlink(error) && !error && at->is_directory(error))
        keys.insert(loose_key(at->path().filename().native()));
    }
    if (error)
      return std::nullopt;
    return keys;
  }

  std::unordered_map<NameView, std::optional<Keys>> folders_;
};

// A staged folder and its place, held open for the files moved between them.
struct FolderPair {
  FolderPair(const fs::path& staged, const fs::path& placed) : from(staged), to(placed) {}

  platform::OpenFolder from;
  platform::OpenFolder to;
};

// Held open at once at most (two descriptors each); the files of further
// folders are moved by their paths.
constexpr std::size_t kOpenFolderPairs = 128;

// The moves of one installation, and what became of each folder on the way.
// The entries must outlive it.
class Mover {
 public:
  Mover(const fs::path& staging, std::set<fs::path>& changed_folders)
      : staging_(staging), changed_folders_(changed_folders) {}

  bool move(const StagedEntry& entry) {
    const NameView path = entry.path.native();
    if (entry.is_folder())
      return place_folder(path) != Place::kFailed;
    const NameView folder = folder_part(path);
    const Place place = place_folder(folder);
    if (place != Place::kThere)
      return place == Place::kCarried;
    if (!move_file(folder, entry.path))
      return false;
    note_changed(folder);
    return true;
  }

  // Why the last move failed.
  const RenamesEnd& stop() const { return stop_; }

 private:
  enum class Place {
    kThere,    // was there and stays as it is
    kCarried,  // moved whole from staging, or with a folder above it
    kFailed,
  };

  // A folder that is there stays as it is (moves_allowed() saw that it is a
  // real folder); one that is not is moved whole from staging, with the
  // permissions the archive gave it and everything staged below it, which
  // then needs no move of its own: on a first installation the whole
  // package goes with one rename.
  Place place_folder(NameView folder) {
    if (folder.empty())
      return Place::kThere;
    const auto known = folders_.find(folder);
    if (known != folders_.end())
      return known->second;
    Place place = place_folder(folder_part(folder));
    if (place == Place::kThere) {
      const fs::path path = path_of(folder);
      if (platform::item_kind(path) == platform::ItemKind::kNothing) {
        place = moved(platform::move_path(staging_ / path, path), path) ? Place::kCarried
                                                                        : Place::kFailed;
        if (place == Place::kCarried)
          note_changed(folder_part(folder));
      }
    }
    // Its names were made while staging and have not been flushed.
    if (place == Place::kCarried)
      note_changed(folder);
    folders_.emplace(folder, place);
    return place;
  }

  // Renames the staged file over whatever has its name in `folder`.
  bool move_file(NameView folder, const fs::path& path) {
    const FolderPair* pair = pair_for(folder);
    if (pair != nullptr)
      return moved(
          platform::move_file(pair->from, pair->to, fs::path(Name(name_part(path.native())))),
          path);
    return moved(platform::move_path(staging_ / path, path), path);
  }

  bool moved(platform::MoveEnd end, const fs::path& place) {
    if (end == platform::MoveEnd::kMoved)
      return true;
    stop_ = renames_stopped(end, place);
    return false;
  }

  const FolderPair* pair_for(NameView folder) {
    const auto known = pairs_.find(folder);
    if (known != pairs_.end())
      return known->second.get();
    std::unique_ptr<FolderPair> pair;
    if (pairs_.size() < kOpenFolderPairs) {
      const fs::path placed = path_of(folder);
      pair = std::make_unique<FolderPair>(staging_ / placed, placed);
      if (!pair->from.is_open() || !pair->to.is_open())
        pair.reset();
    }
    return pairs_.emplace(folder, std::move(pair)).first->second.get();
  }

  void note_changed(NameView folder) {
    if (changed_.insert(folder).second)
      changed_folders_.insert(path_of(folder));
  }

  const fs::path& staging_;
  std::set<fs::path>& changed_folders_;
  std::unordered_map<NameView, Place> folders_;
  std::unordered_set<NameView> changed_;
  std::unordered_map<NameView, std::unique_ptr<FolderPair>> pairs_;
  RenamesEnd stop_;
};

}  // namespace

bool moves_allowed(const std::vector<StagedEntry>& entries) {
  FolderGuard guard;
  FolderNames names;
  // Nothing moves before all are checked, so a folder found safe on the way
  // to one file is safe on the way to the next.
  std::unordered_set<NameView> safe_folders;
  for (const StagedEntry& entry : entries) {
    if (entry.is_folder()) {
      if (!guard.allows(util::utf8_generic(entry.path), true))
        return false;
      continue;
    }
    const bool checked = !safe_folders.insert(folder_part(entry.path.native())).second;
    if (!checked && !guard.allows(util::utf8_generic(entry.path), false))
      return false;
    if (names.is_folder(entry.path))
      return false;
  }
  return true;
}

RenamesEnd move_staged(const fs::path& staging, const std::vector<StagedEntry>& entries,
                       std::set<fs::path>& changed_folders) {
  Mover mover(staging, changed_folders);
  for (const StagedEntry& entry : entries) {
    if (!mover.move(entry))
      return mover.stop();
  }
  return {};
}

}  // namespace launcher
