#include "changed_entries.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "archive_entry_rules.h"
#include "file_hash.h"
#include "folder_guard.h"
#include "platform/file_stamp.h"
#include "platform/item_kind.h"
#include "platform/platform.h"
#include "staged_entry.h"
#include "util/utf8_path.h"

namespace launcher {

namespace {

// One installed file to hold to its line, and what was found: whether it
// holds the line's bytes, and the stamp it had then (none for a file the
// platform gives no stamp for, which no record can then vouch for).
struct FileCheck {
  std::size_t position = 0;  // in the index
  const IndexEntry* line = nullptr;
  const platform::FileStamp* recorded = nullptr;
  // The patches that make this entry; null for none.
  const std::vector<const IndexPatch*>* patches = nullptr;
  bool unchanged = false;
  std::optional<platform::FileStamp> seen;
  // The patch whose base the file holds, for a changed one.
  const IndexPatch* patch = nullptr;
};

bool holds_line_bytes(const IndexEntry& line) {
  const std::optional<FileDigest> digest = hash_file(util::utf8_path(line.name));
  return digest && digest->size == line.size && digest->hash == line.hash;
}

// The patch of the check's entry whose base is `digest`, where one may be
// applied.
const IndexPatch* patch_from(const FileCheck& check, const FileDigest& digest) {
  if (check.patches == nullptr || check.line->size > kPatchContentMaxBytes)
    return nullptr;
  for (const IndexPatch* patch : *check.patches) {
    // A patch no smaller than the entry as stored saves nothing, and one
    // beyond the bound is never held in memory.
    if (patch->base_size == digest.size && patch->base_hash == digest.hash &&
        patch->base_size <= kPatchContentMaxBytes && patch->size <= kPatchContentMaxBytes &&
        patch->size < check.line->compressed)
      return patch;
  }
  return nullptr;
}

bool is_base_size(const FileCheck& check, std::uint64_t size) {
  if (check.patches == nullptr)
    return false;
  for (const IndexPatch* patch : *check.patches) {
    if (patch->base_size == size)
      return true;
  }
  return false;
}

// A changed file read whole: unchanged after all when it holds the line's
// bytes, else perhaps the base of a patch. The stamps before and after must
// agree for either.
void judge_bytes(FileCheck& check, const platform::FileStamp& before) {
  const IndexEntry& line = *check.line;
  const std::optional<FileDigest> digest = hash_file(util::utf8_path(line.name));
  if (!digest || platform::file_stamp(util::utf8_path(line.name)) != before)
    return;
  if (digest->size == line.size && digest->hash == line.hash) {
    check.unchanged = true;
    check.seen = before;
    return;
  }
  check.patch = patch_from(check, *digest);
}

// A file that is one to item_kind() but has no stamp (on Windows a
// placeholder of a cloud file, a reparse point that keeps its contents) is
// judged by its bytes alone, as every file was before there were records.
void check_unstamped(FileCheck& check) {
  const IndexEntry& line = *check.line;
  if (platform::item_kind(util::utf8_path(line.name)) != platform::ItemKind::kFile)
    return;
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(util::utf8_path(line.name), error);
  check.unchanged = !error && size == line.size && holds_line_bytes(line);
}

// Whether the file at the line's name holds the line's bytes, and its stamp
// then. The stamps before and after the read must agree, or the bytes read
// may be a mix of two versions, and the stamp one that vouches for neither.
void check_file(FileCheck& check) {
  const IndexEntry& line = *check.line;
  const std::optional<platform::FileStamp> before =
      platform::file_stamp(util::utf8_path(line.name));
  if (!before) {
    check_unstamped(check);
    return;
  }
  // The size first: a file of another size is changed, and read only where
  // it may be a patch's base.
  if (before->size != line.size) {
    if (is_base_size(check, before->size))
      judge_bytes(check, *before);
    return;
  }
  if (check.recorded != nullptr && *check.recorded == *before) {
    check.unchanged = true;
    check.seen = before;
    return;
  }
  judge_bytes(check, *before);
}

// A thread that is joined when it goes.
class JoinedThread {
 public:
  template <typename Work>
  explicit JoinedThread(Work&& work) : thread_(std::forward<Work>(work)) {}
  ~JoinedThread() { thread_.join(); }
  JoinedThread(const JoinedThread&) = delete;
  JoinedThread& operator=(const JoinedThread&) = delete;

 private:
  std::thread thread_;
};

unsigned checkers_for(std::size_t files) {
  // The processors this process may run on: a launcher held to two of them
  // gains nothing from more threads.
  const unsigned cores = std::max(1u, platform::usable_processors());
  return static_cast<unsigned>(
      std::min<std::size_t>({cores, kMostFileCheckers, std::max<std::size_t>(files, 1)}));
}

// Every check, by the calling thread and as many helpers as help. The
// largest files go first, so that no thread is left reading a large one
// while the others are done. A helper that cannot be started leaves its
// share to the others.
void run_checks(std::vector<FileCheck>& checks) {
  std::vector<FileCheck*> order;
  order.reserve(checks.size());
  for (FileCheck& check : checks) order.push_back(&check);
  std::stable_sort(order.begin(), order.end(), [](const FileCheck* a, const FileCheck* b) {
    return a->line->size > b->line->size;
  });
  std::atomic<std::size_t> next{0};
  const auto work = [&order, &next]() noexcept {
    for (;;) {
      const std::size_t at = next.fetch_add(1, std::memory_order_relaxed);
      if (at >= order.size())
        return;
      try {
        check_file(*order[at]);
      } catch (...) {
        // Out of memory for the read: the file counts as changed.
        order[at]->unchanged = false;
      }
    }
  };
  std::vector<std::unique_ptr<JoinedThread>> helpers;
  try {
    for (unsigned i = 1; i < checkers_for(checks.size()); ++i)
      helpers.push_back(std::make_unique<JoinedThread>(work));
  } catch (const std::exception&) {
    // Fewer helpers than wished; the work is the same.
  }
  work();
}

bool installed_folder(const IndexEntry& entry, FolderGuard& guard) {
  return guard.allows(entry.name, true) &&
         platform::item_kind(util::utf8_path(staged_path(entry.name))) ==
             platform::ItemKind::kFolder;
}

}  // namespace

ChangedEntries entries_to_fetch(const PackageIndex& index) {
  const std::optional<InstalledRecord> record = read_installed_record();
  std::unordered_map<std::size_t, std::vector<const IndexPatch*>> patches;
  for (const IndexPatch& patch : index.patches) patches[patch.entry].push_back(&patch);
  ChangedEntries changed;
  std::vector<FileCheck> checks;
  // The guard remembers the real folders it has seen: only this thread
  // asks it, before any file is read.
  FolderGuard guard;
  for (std::size_t i = 0; i < index.entries.size(); ++i) {
    const IndexEntry& entry = index.entries[i];
    if (entry.is_folder()) {
      if (!installed_folder(entry, guard))
        changed.fetch.push_back(i);
      continue;
    }
    if (is_installed_version_entry(entry.name) || !guard.allows(entry.name, false)) {
      changed.fetch.push_back(i);
      continue;
    }
    FileCheck check;
    check.position = i;
    check.line = &entry;
    check.recorded = record ? record->stamp_for(entry) : nullptr;
    const auto own = patches.find(i);
    check.patches = own != patches.end() ? &own->second : nullptr;
    checks.push_back(check);
  }
  run_checks(checks);
  for (const FileCheck& check : checks) {
    if (check.patch != nullptr)
      changed.patch_for.emplace(check.position,
                                static_cast<std::size_t>(check.patch - index.patches.data()));
    if (!check.unchanged)
      changed.fetch.push_back(check.position);
    else if (check.seen)
      changed.unchanged.emplace(check.line->name, *check.seen);
  }
  std::sort(changed.fetch.begin(), changed.fetch.end());
  return changed;
}

}  // namespace launcher
