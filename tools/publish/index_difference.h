// How an archive, as read from its own bytes, differs from the package index
// that says what it must be.
//
// Contract: index_difference compares `read` (describe_zip's description of
// the archive) with `listed` entry by entry, in order, on every field of a
// line: name, kind, mode, offset, compressed size, method, CRC-32, size and
// hash; then the count of entries and the unpacked sum. It returns the first
// difference in words, naming the entry ("the entry "NAME" has offset 5,
// not 6"), or nothing when the two are the same.
#ifndef BRINDEL_TOOLS_PUBLISH_INDEX_DIFFERENCE_H_
#define BRINDEL_TOOLS_PUBLISH_INDEX_DIFFERENCE_H_

#include <optional>
#include <string>

#include "package_index.h"

namespace publish {

std::optional<std::string> index_difference(const launcher::PackageIndex& read,
                                            const launcher::PackageIndex& listed);

}  // namespace publish

#endif  // BRINDEL_TOOLS_PUBLISH_INDEX_DIFFERENCE_H_
