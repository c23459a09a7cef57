// Whether something of a known size fits on the volume of a folder.
//
// Contract: check_free_space() compares `needed` bytes with what `query`
// says is free on the volume holding `folder`, and returns the shortage when
// it does not fit; nothing when it fits or when the free space cannot be
// found out (the write itself then tells). volume_free_bytes() is the real
// query, the space available to this user, and the one a run's options
// (run_options.h) hold unless a test gives another. shortage_message() is the
// user's message for a shortage (kMessageNoDiskSpace), in megabytes of
// 1,000,000 bytes: the need rounded up, the free space rounded down, so the
// figures never make the two look equal.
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

// The bytes free for this user on the volume of a folder; nothing when unknown.
using FreeSpaceQuery = std::function<std::optional<std::uint64_t>(const std::filesystem::path&)>;

std::optional<std::uint64_t> volume_free_bytes(const std::filesystem::path& folder);

std::optional<DiskShortage> check_free_space(const std::filesystem::path& folder,
                                             std::uint64_t needed, const FreeSpaceQuery& query);

std::string shortage_message(const DiskShortage& shortage);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_FREE_SPACE_H_
