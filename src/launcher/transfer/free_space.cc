/*
 * Compares a needed size with the free space a query reports and words the shortage for the user,
 * taking an unknown amount of free space as no shortage.
 */
#include "free_space.h"

#include <cstdio>
#include <system_error>
#include <vector>

#include "fixed_names.h"

namespace launcher {

namespace {

constexpr std::uint64_t kBytesPerMegabyte = 1000 * 1000;

}  // namespace

std::optional<std::uint64_t> volume_free_bytes(const std::filesystem::path& folder) {
  std::error_code error;
  const std::filesystem::space_info space = std::filesystem::space(folder, error);
  if (error)
    return std::nullopt;
  return space.available;
}

std::optional<DiskShortage> check_free_space(const std::filesystem::path& folder,
                                             std::uint64_t needed, const FreeSpaceQuery& query) {
  // A bare file name has an empty parent folder, which stands for the current one.
  const std::optional<std::uint64_t> available =
      query(folder.empty() ? std::filesystem::path(".") : folder);
  if (!available || *available >= needed)
    return std::nullopt;
  return DiskShortage{needed, *available};
}

std::string shortage_message(const DiskShortage& shortage) {
  // Needing 2,000,000 bytes with 1,999,999 free gives 2 and 1, not 2 and 2.
  const auto needed = static_cast<unsigned long long>((shortage.needed + kBytesPerMegabyte - 1) /
                                                      kBytesPerMegabyte);
  const auto free = static_cast<unsigned long long>(shortage.free / kBytesPerMegabyte);
  // The first call only measures; the buffer adds one byte for the closing null.
  const int length = std::snprintf(nullptr, 0, kMessageNoDiskSpace, needed, free);
  std::vector<char> text(static_cast<std::size_t>(length) + 1);
  std::snprintf(text.data(), text.size(), kMessageNoDiskSpace, needed, free);
  return text.data();
}

}  // namespace launcher
