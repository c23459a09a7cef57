#include "changed_entries.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "archive_entry_rules.h"
#include "file_hash.h"
#include "folder_guard.h"
#include "platform/item_kind.h"
#include "staged_entry.h"

namespace launcher {

namespace {

namespace fs = std::filesystem;

// Whether the installed file at `entry.name` already holds the line's bytes.
// The guard refuses a link on the way, where the bytes read would not be
// the ones the installation replaces.
bool installed_as_listed(const IndexEntry& entry, FolderGuard& guard) {
  if (!guard.allows(entry.name, false))
    return false;
  if (platform::item_kind(entry.name) != platform::ItemKind::kFile)
    return false;
  // The size first: a file of another size is changed without a read.
  std::error_code error;
  const std::uintmax_t size = fs::file_size(entry.name, error);
  if (error || size != entry.size)
    return false;
  const std::optional<FileDigest> digest = hash_file(entry.name);
  return digest && digest->size == entry.size && digest->hash == entry.hash;
}

bool installed_folder(const IndexEntry& entry, FolderGuard& guard) {
  return guard.allows(entry.name, true) &&
         platform::item_kind(staged_path(entry.name)) == platform::ItemKind::kFolder;
}

bool unchanged(const IndexEntry& entry, FolderGuard& guard) {
  if (entry.is_folder())
    return installed_folder(entry, guard);
  return !is_installed_version_entry(entry.name) && installed_as_listed(entry, guard);
}

}  // namespace

std::vector<std::size_t> entries_to_fetch(const PackageIndex& index) {
  std::vector<std::size_t> wanted;
  FolderGuard guard;
  for (std::size_t i = 0; i < index.entries.size(); ++i) {
    if (!unchanged(index.entries[i], guard))
      wanted.push_back(i);
  }
  return wanted;
}

}  // namespace launcher
