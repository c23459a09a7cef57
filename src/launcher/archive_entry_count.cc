/*
 * Counts a zip's entries by stepping through its headers until the reader reports the end.
 */
#include "archive_entry_count.h"

#include "archive_io.h"

namespace launcher {

namespace {

constexpr std::size_t kBlockBytes = 64 * 1024;

}  // namespace

std::optional<std::uint64_t> archive_entry_count(const char* archive_path) {
  const Reader reader = open_zip_reader(archive_path, kBlockBytes);
  if (!reader)
    return std::nullopt;
  std::uint64_t count = 0;
  for (;;) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF)
      return count;
    // ARCHIVE_WARN (-20) still delivers an entry, which counts; ARCHIVE_FAILED (-25) and
    // ARCHIVE_FATAL (-30) discard the count.
    if (status < ARCHIVE_WARN)
      return std::nullopt;
    ++count;
  }
}

}  // namespace launcher
