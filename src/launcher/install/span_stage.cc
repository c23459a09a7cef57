#include "span_stage.h"

#include <archive.h>

#include "archive_io.h"
#include "entry_check.h"
#include "extract_archive.h"

namespace launcher {

namespace {

constexpr std::size_t kReadBlockSize = 1 << 20;

// The lines of the span's entries, in the archive's order: the index the
// span's check walks.
PackageIndex lines_of(const ByteSpan& span, const PackageIndex& index) {
  PackageIndex lines;
  for (const std::size_t i : span.entries) {
    lines.entries.push_back(index.entries.at(i));
    lines.unpacked += index.entries[i].size;
  }
  return lines;
}

// Opened as a stream: the span holds no central directory, and the local
// headers are all the reader may go by.
Reader open_span_reader(const char* path) {
  Reader reader(archive_read_new());
  if (reader && (archive_read_support_format_zip_streamable(reader.get()) != ARCHIVE_OK ||
                 archive_read_open_filename(reader.get(), path, kReadBlockSize) != ARCHIVE_OK)) {
    reader.reset();
  }
  return reader;
}

}  // namespace

std::optional<Staged> stage_span(const char* span_path, const ByteSpan& span,
                                 const PackageIndex& index, const std::filesystem::path& folder,
                                 std::string& fault) {
  fault.clear();
  if (span.entries.empty())
    return std::nullopt;
  const PackageIndex lines = lines_of(span, index);
  EntryCheck check(lines);
  Writer writer = open_unpacking_writer();
  Reader reader = open_span_reader(span_path);
  if (!writer || !reader)
    return std::nullopt;
  StagingWatch watch{[] {}, &check, true};
  watch.first_byte = span.first;
  watch.ends_with_index = true;
  std::optional<Staged> staged = stage_entries(reader.get(), writer.get(), folder, watch);
  const bool closed = archive_write_close(writer.get()) == ARCHIVE_OK;
  if (check.refused())
    fault = check.fault();
  if (!closed)
    return std::nullopt;
  return staged;
}

}  // namespace launcher
