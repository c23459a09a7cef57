// How many entries an archive holds, so that unpacking can show how far it is.
//
// Contract: archive_entry_count() is the number of entries of the zip archive
// at `archive_path`, folders and links included, read from its headers
// without unpacking anything; nothing when the archive cannot be read to its
// end (unpacking then fails on its own).
#ifndef BRINDEL_LAUNCHER_ARCHIVE_ENTRY_COUNT_H_
#define BRINDEL_LAUNCHER_ARCHIVE_ENTRY_COUNT_H_

#include <cstdint>
#include <optional>

namespace launcher {

std::optional<std::uint64_t> archive_entry_count(const char* archive_path);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_ARCHIVE_ENTRY_COUNT_H_
