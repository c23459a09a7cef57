// Thin owners of libarchive handles and the entry copies extract_archive
// is made of.
//
// Contract: each handle is released when its owner goes; archive_write_free
// also closes a disk writer that is still open. The copies report whether the
// entry's data arrived whole; none of them decides what may be written (that
// is extract_archive's policy).
#ifndef BRINDEL_LAUNCHER_ARCHIVE_IO_H_
#define BRINDEL_LAUNCHER_ARCHIVE_IO_H_

#include <archive.h>
#include <archive_entry.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "staged_entry.h"

namespace launcher {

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

// A zip reader on the file at `path`; empty when it cannot be opened. Open
// and read it inside a platform::Utf8Names scope (archive_names.h), so that
// entry names beyond ASCII reach pathname_of() and the disk writer whole.
Reader open_zip_reader(const char* path, std::size_t block_size);

// A writer to the disk with the given ARCHIVE_EXTRACT_* flags; empty on failure.
Writer open_disk_writer(int flags);

// Writes the header and data of the entry just read from `reader`. When it
// fails because the entry's data could not be read (damaged, cut short),
// `unreadable` (where given) is set.
bool write_entry(archive* reader, archive* writer, archive_entry* entry,
                 bool* unreadable = nullptr);

// The data of the entry just read from `reader`; nothing when it cannot be
// read to its end or when it grows beyond `cap` bytes (read no further).
std::optional<std::string> read_whole_entry(archive* reader, std::size_t cap);

// Writes `entry` with `data` as its content.
bool write_entry_from_memory(archive* writer, archive_entry* entry, const std::string& data);

// The entry's path in UTF-8, or "" when it has none (platform::entry_path,
// archive_names.h).
std::string pathname_of(archive_entry* entry);

// What the entry is, as a staging lists it.
StagedEntry::Kind staged_kind_of(archive_entry* entry);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_ARCHIVE_IO_H_
