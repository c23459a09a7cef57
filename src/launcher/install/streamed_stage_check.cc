/*
 * Compares a staging made while a zip was streaming with the complete archive, then gives the
 * staged entries their permissions. One function turns the archive's headers into a map keyed by
 * staged path; the other checks the staging against that map and looks up modes in it. The
 * comparison must come first, since the mode lookup relies on each staged path being listed.
 */
#include "streamed_stage_check.h"

#include <archive.h>
#include <archive_entry.h>

#include "archive_entry_rules.h"
#include "archive_io.h"
#include "platform/platform.h"

namespace launcher {

namespace {

// Only headers are read: the seekable reader skips the data.
constexpr std::size_t kHeaderBlockBytes = 64 * 1024;

bool same_entries(const CentralDirectory& directory, const Staged& staged) {
  if (directory.holds_version != staged.version.has_value() ||
      directory.entries.size() != staged.entries.size()) {
    return false;
  }
  // With equal sizes and distinct staged paths, one direction is enough: if 3 staged paths are
  // found among 3 listed, the archive has no further entry.
  for (const StagedEntry& entry : staged.entries) {
    const auto listed = directory.entries.find(entry.path.generic_string());
    if (listed == directory.entries.end() || listed->second.kind != entry.kind)
      return false;
  }
  return true;
}

}  // namespace

std::optional<CentralDirectory> read_central_directory(const char* archive_path) {
  Reader reader = open_zip_reader(archive_path, kHeaderBlockBytes);
  if (!reader)
    return std::nullopt;
  CentralDirectory directory;
  archive_entry* entry = nullptr;
  int status = ARCHIVE_OK;
  while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK ||
         status == ARCHIVE_WARN) {
    // Counted before the version file is set aside, so the totals include it.
    count_entry(directory.totals, entry);
    const std::string path = pathname_of(entry);
    if (archive_entry_filetype(entry) == AE_IFREG && is_installed_version_entry(path)) {
      directory.holds_version = true;
      continue;
    }
    directory.entries[staged_path(path)] = {staged_kind_of(entry),
                                            static_cast<unsigned>(archive_entry_perm(entry))};
  }
  // Any other stop leaves a partial listing, which must not be compared.
  if (status != ARCHIVE_EOF)
    return std::nullopt;
  return directory;
}

bool settle_streamed_stage(const CentralDirectory& directory, const std::filesystem::path& folder,
                           const Staged& staged) {
  if (!same_entries(directory, staged))
    return false;
  for (const StagedEntry& entry : staged.entries) {
    const CentralDirectory::Listed& listed = directory.entries.at(entry.path.generic_string());
    // A failure here leaves earlier entries already changed, so false means discard, not retry.
    if (!platform::apply_unpacked_mode((folder / entry.path).string().c_str(), listed.mode))
      return false;
  }
  return true;
}

}  // namespace launcher
