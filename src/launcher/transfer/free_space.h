// Whether something of a known size fits on the volume of a folder.
//
// Contract: check_free_space() compares `needed` bytes with the space
// available to this user on the volume holding `folder`, and returns the
// shortage when it does not fit; nothing when it fits or when the free space
// cannot be found out (the write itself then tells). shortage_message() is
// the user's message for a shortage (kMessageNoDiskSpace), in megabytes of
// 1,000,000 bytes: the need rounded up, the free space rounded down, so the
// figures never make the two look equal. The query behind it holds for the
// whole process; tests replace it with set_free_space_query() and restore it
// with an empty query.
#ifndef BRINDEL_LAUNCHER_FREE_SPACE_H_
#define BRINDEL_LAUNCHER_FREE_SPACE_H_

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace launcher {

struct DiskShortage {
  std::uint64_t needed = 0;  // bytes
  std::uint64_t free = 0;    // bytes
};

std::optional<DiskShortage> check_free_space(const std::filesystem::path& folder,
                                             std::uint64_t needed);

std::string shortage_message(const DiskShortage& shortage);

// The bytes free for this user on the volume of a folder; nothing when unknown.
using FreeSpaceQuery = std::function<std::optional<std::uint64_t>(const std::filesystem::path&)>;
void set_free_space_query(FreeSpaceQuery query);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_FREE_SPACE_H_
