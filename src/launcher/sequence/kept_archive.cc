#include "kept_archive.h"

#include <optional>
#include <string>

#include "archive_entry_rules.h"
#include "archive_io.h"
#include "fetch_step.h"
#include "file_hash.h"
#include "fixed_names.h"
#include "platform/archive_names.h"
#include "util/utils.h"
#include "version_text.h"

namespace launcher {

namespace {

constexpr std::size_t kReadBlockSize = 64 * 1024;

// The content of the archive's installed version file; nothing when the
// archive holds none or cannot be read. Opened as a file, the zip reader
// starts from the central directory, so an archive cut short fails here.
std::optional<std::string> held_version_file(const char* archive_path) {
  const platform::Utf8Names utf8_names;
  const Reader reader = open_zip_reader(archive_path, kReadBlockSize);
  if (!reader)
    return std::nullopt;
  archive_entry* entry = nullptr;
  while (archive_read_next_header(reader.get(), &entry) >= ARCHIVE_WARN) {
    if (archive_entry_filetype(entry) != AE_IFREG ||
        !is_installed_version_entry(pathname_of(entry))) {
      continue;
    }
    return read_whole_entry(reader.get(), kVersionFileMaxBytes);
  }
  return std::nullopt;
}

bool matches_listed_line(const ManifestFile& line) {
  const std::optional<FileDigest> digest = hash_file(kLocalPackageArchive);
  return digest && digest->size == line.size && digest->hash == line.hash;
}

bool holds_server_version(UserInterface& ui, const FileSource& source, const RunOptions& options) {
  const std::optional<std::string> held = held_version_file(kLocalPackageArchive);
  if (!held)
    return false;
  const StepResult fetched = fetch_fresh(
      ui, source, {kServerPackageVersion, kLocalPackageVersion, EarlierCopy::kRemove, nullptr},
      options);
  return fetched && package_version_text(kLocalPackageVersion) == package_version_line(*held);
}

}  // namespace

bool kept_archive_is_current(UserInterface& ui, const FileSource& source, const ManifestFile* line,
                             const RunOptions& options) {
  if (!file_exists(kLocalPackageArchive))
    return false;
  if (source.verifies()) {
    return line != nullptr && matches_listed_line(*line);
  }
  return holds_server_version(ui, source, options);
}

}  // namespace launcher
