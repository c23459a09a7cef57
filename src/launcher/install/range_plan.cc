#include "range_plan.h"

#include <algorithm>
#include <optional>

namespace launcher {

namespace {

// A local header's fixed part, the most its extra field can add, and the
// largest data descriptor (with zip64 sizes and its signature).
constexpr std::uint64_t kLocalHeaderBytes = 30;
constexpr std::uint64_t kLocalExtraMaxBytes = 0xFFFF;
constexpr std::uint64_t kDataDescriptorMaxBytes = 24;

// One past the last byte of entry `i`; nothing when it would start at or
// beyond the archive's end, which no sound index says.
std::optional<std::uint64_t> entry_end(const PackageIndex& index, std::size_t i,
                                       std::uint64_t archive_size) {
  const IndexEntry& entry = index.entries[i];
  if (entry.offset >= archive_size)
    return std::nullopt;
  // Offsets and sizes are below 2^63 and names a few hundred bytes long, so
  // no sum here can wrap.
  const std::uint64_t room = archive_size - entry.offset;
  if (i + 1 < index.entries.size()) {
    const std::uint64_t next = index.entries[i + 1].offset;
    return entry.offset + std::min(room, next - entry.offset + kSpanLookAheadBytes);
  }
  const std::uint64_t whole = kLocalHeaderBytes + entry.name.size() + kLocalExtraMaxBytes +
                              entry.compressed + kDataDescriptorMaxBytes + kSpanLookAheadBytes;
  return entry.offset + std::min(room, whole);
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
    if (!spans.empty() &&
        (first <= spans.back().last + 1 || first - spans.back().last - 1 <= max_gap)) {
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
