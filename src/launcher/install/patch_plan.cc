/*
 * Turns wanted patch positions into byte ranges in one pass, growing the last span or opening a
 * new one, and drops the whole plan at the first bad position or size.
 */
#include "patch_plan.h"

namespace launcher {

std::vector<ByteSpan> plan_patch_spans(const PackageIndex& index,
                                       const std::vector<std::size_t>& wanted,
                                       std::uint64_t file_size, std::uint64_t max_gap) {
  std::vector<ByteSpan> spans;
  for (const std::size_t i : wanted) {
    if (i >= index.patches.size() || (!spans.empty() && i <= spans.back().entries.back()))
      return {};
    const IndexPatch& patch = index.patches[i];
    // The index holds offsets and sizes below 2^63, so their sum cannot wrap.
    if (patch.size == 0 || patch.offset + patch.size > file_size)
      return {};
    const std::uint64_t last = patch.offset + patch.size - 1;
    // After a span of bytes 0 to 99, a patch at 150 leaves 150 - 99 - 1 = 50 bytes between, joined
    // when max_gap is at least 50.
    if (!spans.empty() && patch.offset - spans.back().last - 1 <= max_gap) {
      spans.back().last = last;
      spans.back().entries.push_back(i);
      continue;
    }
    spans.push_back({patch.offset, last, {i}});
  }
  return spans;
}

}  // namespace launcher
