#include "range_plan.h"

#include <algorithm>
#include <optional>

namespace launcher {

namespace {

// A local header's fixed part, and the most its extra field can add.
constexpr std::uint64_t kLocalHeaderBytes = 30;
constexpr std::uint64_t kLocalExtraMaxBytes = 0xFFFF;

// One past the last byte of entry `i`; nothing when it would start at or
// beyond the archive's end, which no sound index says.
std::optional<std::uint64_t> entry_end(const PackageIndex& index, std::size_t i,
                                       std::uint64_t archive_size) {
  const IndexEntry& entry = index.entries[i];
  if (entry.offset >= archive_size)
    return std::nullopt;
  if (i + 1 < index.entries.size())
    return std::min(index.entries[i + 1].offset, archive_size);
  const std::uint64_t room = archive_size - entry.offset;
  const std::uint64_t header = kLocalHeaderBytes + entry.name.size() + kLocalExtraMaxBytes;
  // Both are bounded by the index (decimals below 2^63, names of a few hundred
  // bytes), so the sum cannot wrap.
  return entry.offset + std::min(room, header + entry.compressed);
}

}  // namespace

std::vector<ByteSpan> plan_spans(const PackageIndex& index, const std::vector<std::size_t>& wanted,
                                 std::uint64_t archive_size, std::uint64_t max_gap) {
  std::vector<ByteSpan> spans;
  for (const std::size_t i : wanted) {
    if (i >= index.entries.size() || (!spans.empty() && i <= spans.back().entries.back()))
      return {};
    const std::optional<std::uint64_t> end = entry_end(index, i, archive_size);
    if (!end)
      return {};
    const std::uint64_t first = index.entries[i].offset;
    if (!spans.empty() && first > spans.back().last && first - spans.back().last - 1 <= max_gap) {
      ByteSpan& joined = spans.back();
      joined.last = *end - 1;
      for (std::size_t between = joined.entries.back() + 1; between <= i; ++between)
        joined.entries.push_back(between);
      continue;
    }
    spans.push_back({first, *end - 1, {i}});
  }
  return spans;
}

std::uint64_t planned_bytes(const std::vector<ByteSpan>& spans) {
  std::uint64_t total = 0;
  for (const ByteSpan& span : spans) total += span.size();
  return total;
}

}  // namespace launcher
