/*
 * Adds up an archive's entries and sizes in one pass over its headers, giving the totals only once
 * the end is reached.
 */
#include "archive_totals.h"

#include "archive_io.h"
#include "platform/archive_names.h"

namespace launcher {

namespace {

constexpr std::size_t kBlockBytes = 64 * 1024;

void count_entry(ArchiveTotals& totals, archive_entry* entry) {
  ++totals.entries;
  // A negative size would wrap to a huge unsigned number, so it adds nothing.
  if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0)
    totals.unpacked_bytes += static_cast<std::uint64_t>(archive_entry_size(entry));
}

}  // namespace

std::optional<ArchiveTotals> archive_totals(const char* archive_path) {
  const platform::Utf8Names utf8_names;
  const Reader reader = open_zip_reader(archive_path, kBlockBytes);
  if (!reader)
    return std::nullopt;
  ArchiveTotals totals;
  for (;;) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF)
      return totals;
    // A header read with a warning still counts.
    if (status < ARCHIVE_WARN)
      return std::nullopt;
    count_entry(totals, entry);
  }
}

}  // namespace launcher
