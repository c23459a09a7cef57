#include "archive_io.h"

#include "platform/archive_names.h"

namespace launcher {

// Opened as a file, not as a stream: only then does the zip reader use the
// central directory, which holds the symbolic links and the file modes.
Reader open_zip_reader(const char* path, std::size_t block_size) {
  Reader reader(archive_read_new());
  if (!reader)
    return reader;
  if (archive_read_support_format_zip(reader.get()) != ARCHIVE_OK ||
      archive_read_open_filename(reader.get(), path, block_size) != ARCHIVE_OK) {
    reader.reset();
  }
  return reader;
}

Writer open_disk_writer(int flags) {
  Writer writer(archive_write_disk_new());
  if (writer && archive_write_disk_set_options(writer.get(), flags) != ARCHIVE_OK) {
    writer.reset();
  }
  return writer;
}

namespace {

bool copy_data(archive* reader, archive* writer, bool* unreadable) {
  for (;;) {
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    int status = archive_read_data_block(reader, &block, &size, &offset);
    if (status == ARCHIVE_EOF)
      return true;
    // The zip reader tells of data that fails its CRC with ARCHIVE_WARN,
    // after handing it over: a damaged entry, not a remark.
    if (status != ARCHIVE_OK) {
      if (unreadable != nullptr)
        *unreadable = true;
      return false;
    }
    // libarchive reports a failed write (a full disk) as ARCHIVE_WARN, and
    // then pads the file to its full size: only ARCHIVE_OK means written.
    if (archive_write_data_block(writer, block, size, offset) != ARCHIVE_OK)
      return false;
  }
}

}  // namespace

bool write_entry(archive* reader, archive* writer, archive_entry* entry, bool* unreadable) {
  if (archive_write_header(writer, entry) < ARCHIVE_WARN)
    return false;
  bool copied = copy_data(reader, writer, unreadable);
  return archive_write_finish_entry(writer) >= ARCHIVE_WARN && copied;
}

std::optional<std::string> read_whole_entry(archive* reader, std::size_t cap) {
  std::string data;
  char block[64 * 1024];
  for (;;) {
    const la_ssize_t got = archive_read_data(reader, block, sizeof block);
    if (got == 0)
      return data;
    const auto size = static_cast<std::size_t>(got);
    if (got < 0 || size > cap - data.size())
      return std::nullopt;
    data.append(block, size);
  }
}

bool write_entry_from_memory(archive* writer, archive_entry* entry, const std::string& data) {
  if (archive_write_header(writer, entry) < ARCHIVE_WARN)
    return false;
  bool written = data.empty() || archive_write_data(writer, data.data(), data.size()) ==
                                     static_cast<la_ssize_t>(data.size());
  return archive_write_finish_entry(writer) >= ARCHIVE_WARN && written;
}

std::string pathname_of(archive_entry* entry) {
  return platform::entry_path(entry);
}

StagedEntry::Kind staged_kind_of(archive_entry* entry) {
  switch (archive_entry_filetype(entry)) {
    case AE_IFDIR:
      return StagedEntry::Kind::kFolder;
    case AE_IFLNK:
      return StagedEntry::Kind::kLink;
    default:
      return StagedEntry::Kind::kFile;
  }
}

}  // namespace launcher
