// The patch lines of a version-2 package index (package_index.h): reading
// each against the entries before it, and writing them.
//
// Contract: a PatchLineReader is made for an index whose entry lines have
// been read; read() takes the patch lines one at a time, in order, and gives
// the patch of a line that is well formed ("patch <offset> <size> <base
// size> <base blake3> <name>"), names a file entry of the index, starts
// right after the patch before it (the first at 0), has a size of at least
// 1, a base other than the entry's own content and not that of an earlier
// patch of the same entry; nothing otherwise. append_patch_lines() writes
// the "patches" line and one line for each of `index.patches`, in the
// spelling read() takes. Neither throws but for want of memory.
#ifndef BRINDEL_MANIFEST_INDEX_PATCH_LINES_H_
#define BRINDEL_MANIFEST_INDEX_PATCH_LINES_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "package_index.h"

namespace launcher {

constexpr std::string_view kPatchesWord = "patches";

class PatchLineReader {
 public:
  explicit PatchLineReader(const PackageIndex& index);

  std::optional<IndexPatch> read(std::string_view line);

 private:
  const PackageIndex& index_;
  std::unordered_map<std::string_view, std::size_t> files_;
  std::set<std::pair<std::size_t, FileHash>> bases_;
  std::uint64_t next_offset_ = 0;
};

void append_patch_lines(std::string& text, const PackageIndex& index);

}  // namespace launcher

#endif  // BRINDEL_MANIFEST_INDEX_PATCH_LINES_H_
