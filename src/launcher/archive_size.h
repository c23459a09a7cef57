// How much an archive takes once unpacked.
//
// Contract: unpacked_size() is the sum of the sizes of the entries of the
// zip archive at `archive_path` as its central directory gives them, read
// without unpacking anything; nothing when the archive cannot be read to its
// end (unpacking then fails on its own).
#ifndef BRINDEL_LAUNCHER_ARCHIVE_SIZE_H_
#define BRINDEL_LAUNCHER_ARCHIVE_SIZE_H_

#include <cstdint>
#include <optional>

namespace launcher {

std::optional<std::uint64_t> unpacked_size(const char* archive_path);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_ARCHIVE_SIZE_H_
