// Where the bytes of chosen patches lie in the patch file, as the byte
// ranges an update asks the server for.
//
// Contract: plan_patch_spans() takes the positions in `index.patches` of the
// patches to fetch (rising, each below their count) and the patch file's
// size (its manifest line's), and gives the spans to ask for, in rising
// order and never overlapping, each holding its patches whole; `entries`
// of a span lists the positions of the wanted patches within it (patches
// of the gaps joined come along unused). Two neighbouring spans are joined
// when at most `max_gap` bytes lie between them, as entry spans are
// (range_plan.h). Nothing is planned (an empty result) when `wanted` does
// not rise or a patch does not lie within the file's size.
#ifndef BRINDEL_LAUNCHER_PATCH_PLAN_H_
#define BRINDEL_LAUNCHER_PATCH_PLAN_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "package_index.h"
#include "range_plan.h"

namespace launcher {

std::vector<ByteSpan> plan_patch_spans(const PackageIndex& index,
                                       const std::vector<std::size_t>& wanted,
                                       std::uint64_t file_size,
                                       std::uint64_t max_gap = kRangeJoinGapBytes);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_PATCH_PLAN_H_
