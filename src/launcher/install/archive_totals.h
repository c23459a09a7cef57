// How much an archive holds: its entries and what they take once unpacked.
//
// Contract: archive_totals() reads the headers of the zip archive at
// `archive_path` without unpacking anything and gives the number of its
// entries (folders and links included), so that unpacking can show how far
// it is, and the sum of their sizes as the central directory gives them, so
// that it can be checked against the free space first; nothing when the
// archive cannot be read to its end (unpacking then fails on its own).
#ifndef BRINDEL_LAUNCHER_ARCHIVE_SIZE_H_
#define BRINDEL_LAUNCHER_ARCHIVE_SIZE_H_

#include <cstdint>
#include <optional>

namespace launcher {

struct ArchiveTotals {
  std::uint64_t entries = 0;
  std::uint64_t unpacked_bytes = 0;
};

std::optional<ArchiveTotals> archive_totals(const char* archive_path);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_ARCHIVE_SIZE_H_
