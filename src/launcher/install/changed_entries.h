// Which entries of a new package an update must fetch, judged by what is
// installed rather than by what the last index said: a participant's
// antivirus or a hand that changed a file is caught the same way.
//
// Contract: entries_to_fetch() runs with the working folder current and
// gives, in the index's order, the position in `index` of every file entry
// whose name does not lead, without passing a link, to a regular file with
// exactly the line's size and BLAKE3 (the file is read whole to tell; one
// that cannot be read counts as changed), and of every folder entry whose
// name does not lead to a real folder (a local header is all it costs). The
// installed version file's entry is always listed: an installation writes
// it last, from what it staged. Nothing outside the names of `index` is
// looked at.
#ifndef BRINDEL_LAUNCHER_CHANGED_ENTRIES_H_
#define BRINDEL_LAUNCHER_CHANGED_ENTRIES_H_

#include <cstddef>
#include <vector>

#include "package_index.h"

namespace launcher {

std::vector<std::size_t> entries_to_fetch(const PackageIndex& index);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_CHANGED_ENTRIES_H_
