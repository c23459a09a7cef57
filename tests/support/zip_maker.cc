/*
 * Builds zip archives in memory with libarchive, and optionally stores them in a file. zip_bytes()
 * opens a writer whose output callback appends to a string, passes each entry through add_entry()
 * and closes the writer. Failures reported by libarchive become exceptions through check(), while
 * the unique_ptr deleters free the handles on every way out.
 */
#include "zip_maker.h"

#include <archive.h>
#include <archive_entry.h>

#include <fstream>
#include <memory>
#include <stdexcept>

#include "platform/archive_names.h"

namespace test_support {

namespace {

struct WriterFree {
  void operator()(archive* writer) const { archive_write_free(writer); }
};
struct EntryFree {
  void operator()(archive_entry* entry) const { archive_entry_free(entry); }
};

la_ssize_t append_to_string(archive*, void* client, const void* buffer, std::size_t length) {
  static_cast<std::string*>(client)->append(static_cast<const char*>(buffer), length);
  // Anything less than the full length would tell libarchive that the write was incomplete.
  return static_cast<la_ssize_t>(length);
}

// libarchive's failures are negative and lie below ARCHIVE_WARN, so a mere warning passes and only
// ARCHIVE_FAILED or ARCHIVE_FATAL throws.
void check(int status, archive* writer) {
  if (status < ARCHIVE_WARN)
    throw std::runtime_error(archive_error_string(writer));
}

void add_entry(archive* writer, const ZipEntry& entry) {
  std::unique_ptr<archive_entry, EntryFree> header(archive_entry_new());
  if (!platform::set_entry_path(header.get(), entry.path))
    throw std::runtime_error("cannot name an entry \"" + entry.path + "\"");
  // A fixed time, so that the archive does not depend on when the test runs.
  archive_entry_set_mtime(header.get(), 1700000000, 0);
  switch (entry.kind) {
    case ZipEntry::Kind::kFile:
      archive_entry_set_filetype(header.get(), AE_IFREG);
      archive_entry_set_size(header.get(), static_cast<la_int64_t>(entry.data.size()));
      break;
    case ZipEntry::Kind::kFolder:
      archive_entry_set_filetype(header.get(), AE_IFDIR);
      break;
    case ZipEntry::Kind::kLink:
      archive_entry_set_filetype(header.get(), AE_IFLNK);
      archive_entry_update_symlink_utf8(header.get(), entry.data.c_str());
      break;
  }
  archive_entry_set_perm(header.get(), static_cast<mode_t>(entry.mode));
  check(archive_write_header(writer, header.get()), writer);
  // Folders have no content and a link's target is already in its header, so only a file with
  // bytes has data to write.
  if (entry.kind == ZipEntry::Kind::kFile && !entry.data.empty()) {
    la_ssize_t written = archive_write_data(writer, entry.data.data(), entry.data.size());
    if (written != static_cast<la_ssize_t>(entry.data.size()))
      check(ARCHIVE_FATAL, writer);
  }
}

}  // namespace

std::string zip_bytes(const std::vector<ZipEntry>& entries) {
  // A name beyond ASCII is written as UTF-8 and marked so, as the
  // publishing tool writes it.
  const platform::Utf8Names utf8_names;
  std::string bytes;
  // Declared after `bytes` and so destroyed before it: freeing a writer that is still open, as
  // after an exception, may call append_to_string() once more.
  std::unique_ptr<archive, WriterFree> writer(archive_write_new());
  check(archive_write_set_format_zip(writer.get()), writer.get());
  check(archive_write_set_options(writer.get(), "hdrcharset=UTF-8"), writer.get());
  // Whole-block padding would put bytes after the end of the zip.
  check(archive_write_set_bytes_in_last_block(writer.get(), 1), writer.get());
  check(archive_write_open2(writer.get(), &bytes, nullptr, append_to_string, nullptr, nullptr),
        writer.get());
  for (const ZipEntry& entry : entries) add_entry(writer.get(), entry);
  // Closing writes the central directory, so `bytes` is not a complete zip until this has
  // succeeded.
  check(archive_write_close(writer.get()), writer.get());
  return bytes;
}

void write_zip(const std::filesystem::path& zip, const std::vector<ZipEntry>& entries) {
  std::ofstream out(zip, std::ios::binary | std::ios::trunc);
  out << zip_bytes(entries);
  // One check for both failures: a file that did not open leaves the stream failed as well.
  if (!out.flush())
    throw std::runtime_error("cannot write " + zip.string());
}

}  // namespace test_support
