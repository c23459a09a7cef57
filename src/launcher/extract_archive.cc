#include "extract_archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <string>

#include "archive_entry_rules.h"
#include "folder_guard.h"

namespace launcher {

namespace {

struct ReaderFree {
  void operator()(archive* reader) const { archive_read_free(reader); }
};
struct WriterFree {
  void operator()(archive* writer) const { archive_write_free(writer); }
};
struct EntryFree {
  void operator()(archive_entry* entry) const { archive_entry_free(entry); }
};
using Reader = std::unique_ptr<archive, ReaderFree>;
using Writer = std::unique_ptr<archive, WriterFree>;
using Entry = std::unique_ptr<archive_entry, EntryFree>;

// libarchive's own refusals of ".." and absolute paths. Writing through a
// link is refused by FolderGuard rather than ARCHIVE_EXTRACT_SECURE_SYMLINKS,
// which looks at every folder of every entry again and so costs a third of
// the time on archives of many small files. Permissions go through the umask,
// so set-id bits are dropped while the executable bit stays.
constexpr int kDiskFlags =
    ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS;
constexpr std::size_t kReadBlockSize = 1 << 20;

// Opened as a file, not as a stream: only then does the zip reader use the
// central directory, which holds the symbolic links and the file modes.
Reader open_reader(const char* archive_path) {
  Reader reader(archive_read_new());
  if (!reader)
    return reader;
  if (archive_read_support_format_zip(reader.get()) != ARCHIVE_OK ||
      archive_read_open_filename(reader.get(), archive_path, kReadBlockSize) != ARCHIVE_OK) {
    reader.reset();
  }
  return reader;
}

Writer open_writer() {
  Writer writer(archive_write_disk_new());
  if (writer && archive_write_disk_set_options(writer.get(), kDiskFlags) != ARCHIVE_OK) {
    writer.reset();
  }
  return writer;
}

bool copy_data(archive* reader, archive* writer) {
  for (;;) {
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    int status = archive_read_data_block(reader, &block, &size, &offset);
    if (status == ARCHIVE_EOF)
      return true;
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
      return false;
    if (archive_write_data_block(writer, block, size, offset) < ARCHIVE_WARN)
      return false;
  }
}

bool write_entry(archive* reader, archive* writer, archive_entry* entry) {
  if (archive_write_header(writer, entry) < ARCHIVE_WARN)
    return false;
  bool copied = copy_data(reader, writer);
  return archive_write_finish_entry(writer) >= ARCHIVE_WARN && copied;
}

bool read_whole_entry(archive* reader, std::string& data) {
  data.clear();
  char block[64 * 1024];
  for (;;) {
    la_ssize_t got = archive_read_data(reader, block, sizeof block);
    if (got == 0)
      return true;
    if (got < 0)
      return false;
    data.append(block, static_cast<std::size_t>(got));
  }
}

bool write_deferred(archive* writer, archive_entry* entry, const std::string& data) {
  if (archive_write_header(writer, entry) < ARCHIVE_WARN)
    return false;
  bool written = data.empty() || archive_write_data(writer, data.data(), data.size()) ==
                                     static_cast<la_ssize_t>(data.size());
  return archive_write_finish_entry(writer) >= ARCHIVE_WARN && written;
}

bool is_refused_link(archive_entry* entry) {
  if (archive_entry_hardlink(entry) != nullptr)
    return true;
  if (archive_entry_filetype(entry) != AE_IFLNK)
    return false;
  const char* target = archive_entry_symlink(entry);
  return target == nullptr || !symlink_target_stays_inside(archive_entry_pathname(entry), target);
}

std::string pathname_of(archive_entry* entry) {
  const char* path = archive_entry_pathname(entry);
  return path != nullptr ? path : "";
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
  Reader reader = open_reader(archive_path);
  Writer writer = open_writer();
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
  }
  whole = whole && status == ARCHIVE_EOF;
  if (whole && deferred) {
    whole = may_write(guard, deferred.get()) &&
            write_deferred(writer.get(), deferred.get(), deferred_data);
  }
  return archive_write_close(writer.get()) == ARCHIVE_OK && whole;
}

}  // namespace launcher
