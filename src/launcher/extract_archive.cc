#include "extract_archive.h"

#include <string>

#include "archive_entry_rules.h"
#include "archive_io.h"
#include "folder_guard.h"
#include "step_progress.h"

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
  const char* target = archive_entry_symlink(entry);
  return target == nullptr || !symlink_target_stays_inside(archive_entry_pathname(entry), target);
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

}  // namespace

bool extract_archive(const char* archive_path) {
  Reader reader = open_zip_reader(archive_path, kReadBlockSize);
  Writer writer = open_disk_writer(kDiskFlags);
  if (!reader || !writer)
    return false;

  FolderGuard guard;
  bool whole = true;
  Entry deferred;
  std::string deferred_data;
  archive_entry* entry = nullptr;
  int status = ARCHIVE_OK;
  // ARCHIVE_EOF (1) is above ARCHIVE_OK: compare for exactly the two values
  // that carry an entry.
  while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK ||
         status == ARCHIVE_WARN) {
    if (!may_write(guard, entry)) {
      whole = false;
    } else if (archive_entry_filetype(entry) == AE_IFREG &&
               is_installed_version_entry(pathname_of(entry))) {
      deferred.reset(archive_entry_clone(entry));
      whole = read_whole_entry(reader.get(), deferred_data) && deferred && whole;
    } else {
      whole = write_entry(reader.get(), writer.get(), entry) && whole;
    }
    progress_add(1);  // written, refused or held back alike
  }
  whole = whole && status == ARCHIVE_EOF;
  if (whole && deferred) {
    whole = may_write(guard, deferred.get()) &&
            write_entry_from_memory(writer.get(), deferred.get(), deferred_data);
  }
  return archive_write_close(writer.get()) == ARCHIVE_OK && whole;
}

}  // namespace launcher
