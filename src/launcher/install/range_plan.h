// Where the bytes of chosen entries lie in the package archive, as the byte
// ranges an update asks the server for.
//
// Contract: plan_spans() takes the positions in `index` of the entries to
// fetch (rising, each below the index's size) and the archive's size, and
// gives the spans to ask for, in rising order and never overlapping: each
// holds its entries' local headers and data whole, and `entries` lists, in
// order, every entry within it: the wanted ones and those of the gaps
// joined, which come along and are staged as any other. An entry's bytes run from its offset to the
// next entry's offset; the last entry's, to its offset plus a local header with its name and the
// largest extra field a header can hold, plus its compressed size, or to the archive's end when
// that comes first. Two neighbouring spans are joined when at most `max_gap` bytes lie between
// them, so that a few unchanged bytes cost less than another request. A
// span's `last` is its last byte, as a Range header names it. Nothing is
// planned (an empty result) when `wanted` does not rise or an offset does
// not lie within the archive's size.
#ifndef BRINDEL_LAUNCHER_RANGE_PLAN_H_
#define BRINDEL_LAUNCHER_RANGE_PLAN_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "package_index.h"

namespace launcher {

// Gaps up to this size are fetched rather than asked around.
constexpr std::uint64_t kRangeJoinGapBytes = 64 * 1024;
// Bytes past an entry's end that its span takes along.
constexpr std::uint64_t kSpanLookAheadBytes = 64;

struct ByteSpan {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  std::vector<std::size_t> entries;

  std::uint64_t size() const { return last - first + 1; }
};

std::vector<ByteSpan> plan_spans(const PackageIndex& index, const std::vector<std::size_t>& wanted,
                                 std::uint64_t archive_size,
                                 std::uint64_t max_gap = kRangeJoinGapBytes);

// The bytes every span of `spans` asks for, in all.
std::uint64_t planned_bytes(const std::vector<ByteSpan>& spans);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_RANGE_PLAN_H_
