#include "extract_archive.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "archive_entry_rules.h"
#include "archive_io.h"
#include "fixed_names.h"
#include "folder_guard.h"
#include "platform/archive_names.h"
#include "platform/platform.h"
#include "step_progress.h"
#include "util/utf8_path.h"

namespace launcher {

namespace {

// libarchive's own refusals of ".." and absolute paths. Writing through a
// link is refused by FolderGuard rather than ARCHIVE_EXTRACT_SECURE_SYMLINKS,
// which looks at every folder of every entry again and so costs a third of
// the time on archives of many small files. Permissions go through the umask,
// so set-id bits are dropped while the executable bit stays.
constexpr int kDiskFlags =
    ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS;
constexpr std::size_t kReadBlockSize = 1 << 20;

bool is_refused_link(archive_entry* entry) {
  if (archive_entry_hardlink(entry) != nullptr)
    return true;
  if (archive_entry_filetype(entry) != AE_IFLNK)
    return false;
  const std::optional<std::string> target = platform::entry_link_target(entry);
  return !target || !symlink_target_stays_inside(pathname_of(entry), *target);
}

// Decided before anything of the entry reaches the disk.
bool may_write(FolderGuard& guard, archive_entry* entry) {
  if (is_refused_link(entry))
    return false;
  const std::string path = pathname_of(entry);
  const bool is_folder = archive_entry_filetype(entry) == AE_IFDIR;
  if (!guard.allows(path, is_folder))
    return false;
  // A file or a link may take the place of a folder seen as real before.
  if (!is_folder && guard.remembers(path))
    guard.forget();
  return true;
}

// Where the entries go: the current folder (an empty root), or a staging
// folder whose entries are listed as they are written.
struct Destination {
  std::filesystem::path root;
  std::vector<StagedEntry>* staged = nullptr;
  std::unordered_map<std::string, std::size_t> listed = {};  // path: index in `staged`
  bool* archive_at_fault = nullptr;  // where given, set when the archive, not the disk, failed
};

void archive_failed(const Destination& to) {
  if (to.archive_at_fault != nullptr)
    *to.archive_at_fault = true;
}

void list_staged(Destination& to, const std::string& archive_path, StagedEntry::Kind kind) {
  const std::string entry_path = staged_path(archive_path);
  const auto [at, added] = to.listed.emplace(entry_path, to.staged->size());
  if (added)
    to.staged->push_back({util::utf8_path(entry_path), kind});
  else
    (*to.staged)[at->second].kind = kind;
}

// Writes an entry that may_write() allowed below the destination's root. The
// rules judged the path as the archive gives it; only the path written is
// moved below the root, so a link's relative target still means the same.
bool write_allowed(archive* reader, archive* writer, archive_entry* entry, Destination& to) {
  if (to.root.empty())
    return write_entry(reader, writer, entry);
  const std::string path = pathname_of(entry);
  const std::string below = util::utf8_generic(to.root) + "/" + path;
  if (!platform::set_entry_path(entry, below))
    return false;
  bool unreadable = false;
  if (!write_entry(reader, writer, entry, &unreadable)) {
    // A write that failed (a full disk) says nothing of the archive.
    if (unreadable)
      archive_failed(to);
    return false;
  }
  const StagedEntry::Kind kind = staged_kind_of(entry);
  // The disk may write it back while the rest arrives, so that the flush
  // before the version file finds little left to do.
  if (kind == StagedEntry::Kind::kFile)
    platform::start_write_back(below.c_str());
  list_staged(to, path, kind);
  return true;
}

// The version file, read in full and kept back until the end.
struct HeldVersion {
  Entry entry;
  std::string data;
};

bool hold_version(archive* reader, archive_entry* entry, HeldVersion& held) {
  held.entry.reset(archive_entry_clone(entry));
  std::optional<std::string> data = read_whole_entry(reader, kVersionFileMaxBytes);
  if (!data || !held.entry)
    return false;
  held.data = std::move(*data);
  return true;
}

// Unpacks every entry the reader gives but the version file, which is handed
// back in `held`.
bool unpack_entries(archive* reader, archive* writer, Destination& to, FolderGuard& guard,
                    HeldVersion& held) {
  bool whole = true;
  archive_entry* entry = nullptr;
  int status = ARCHIVE_OK;
  // ARCHIVE_EOF (1) is above ARCHIVE_OK: compare for exactly the two values
  // that carry an entry.
  while ((status = archive_read_next_header(reader, &entry)) == ARCHIVE_OK ||
         status == ARCHIVE_WARN) {
    // Written, refused or held back alike, for the window's count.
    progress_add(1);
    if (!may_write(guard, entry)) {
      archive_failed(to);
      whole = false;
    } else if (archive_entry_filetype(entry) == AE_IFREG &&
               is_installed_version_entry(pathname_of(entry))) {
      whole = hold_version(reader, entry, held) && whole;
    } else {
      whole = write_allowed(reader, writer, entry, to) && whole;
    }
  }
  if (status != ARCHIVE_EOF)
    archive_failed(to);
  return whole && status == ARCHIVE_EOF;
}

bool unpack_file(const char* archive_path, archive* writer, Destination& to, FolderGuard& guard,
                 HeldVersion& held) {
  Reader reader = open_zip_reader(archive_path, kReadBlockSize);
  return reader && unpack_entries(reader.get(), writer, to, guard, held);
}

Writer open_unpacking_writer() {
  return open_disk_writer(kDiskFlags);
}

}  // namespace

bool extract_archive(const char* archive_path) {
  const platform::Utf8Names utf8_names;
  Writer writer = open_unpacking_writer();
  if (!writer)
    return false;
  FolderGuard guard;
  HeldVersion held;
  Destination here;
  bool whole = unpack_file(archive_path, writer.get(), here, guard, held);
  if (whole && held.entry) {
    whole = may_write(guard, held.entry.get()) &&
            write_entry_from_memory(writer.get(), held.entry.get(), held.data);
  }
  return archive_write_close(writer.get()) == ARCHIVE_OK && whole;
}

std::optional<Staged> stage_archive(const char* archive_path, const std::filesystem::path& folder,
                                    bool* archive_at_fault) {
  const platform::Utf8Names utf8_names;
  bool at_fault = false;
  Writer writer = open_unpacking_writer();
  Reader reader = open_zip_reader(archive_path, kReadBlockSize);
  std::optional<Staged> staged;
  if (writer && !reader) {
    at_fault = true;
  } else if (writer) {
    Staged entries;
    FolderGuard guard(folder);
    HeldVersion held;
    Destination staging{folder, &entries.entries, {}, &at_fault};
    if (unpack_entries(reader.get(), writer.get(), staging, guard, held) &&
        archive_write_close(writer.get()) == ARCHIVE_OK) {
      if (held.entry)
        entries.version = std::move(held.data);
      staged = std::move(entries);
    }
  }
  if (archive_at_fault != nullptr)
    *archive_at_fault = !staged && at_fault;
  return staged;
}

}  // namespace launcher
