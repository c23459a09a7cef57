// Which entries of a new package an update must fetch, judged by what is
// installed rather than by what the last index said: a participant's
// antivirus or a hand that changed a file is caught the same way.
//
// Contract: entries_to_fetch() runs with the working folder current and
// gives in `fetch`, in the index's order, the position in `index` of every
// file entry whose name does not lead, without passing a link, to a regular
// file with exactly the line's size and BLAKE3, and of every folder entry
// whose name does not lead to a real folder (a local header is all it
// costs). The installed version file's entry is always listed: an
// installation writes it last, from what it staged.
// A file of the line's size is read whole to tell (one that cannot be read,
// or whose stamp moved while it was read, counts as changed), unless the
// record of the installed files (installed_record.h) vouches for it: its
// stamp now is exactly the one recorded for the same name, size and hash,
// and then it is not opened at all. `unchanged` gives every file found
// unchanged with the stamp it had when it was found so (the recorded one,
// or the one taken before the read, which the read did not move), for the
// record the installation writes next (a file the platform gives no stamp
// for, which item_kind() still calls a file, is judged by its bytes alone
// and is not in `unchanged`). The files are looked at and read by
// a pool of threads (one per processor, at most kMostFileCheckers); the
// checks of the folders on the way (FolderGuard) are made beforehand on the
// calling thread. Nothing outside the names of `index`, the installed index
// and the record is looked at.
// Where `index` lists patches (package_index.h) for a file entry, a file of
// another size than the line's is read too when its size is a patch's base
// size, and `patch_for` gives, for each entry to fetch whose file holds
// exactly a patch's base (its bytes read while its stamp stayed the same),
// the position of that patch in `index.patches`; never for a line or a
// base beyond kPatchContentMaxBytes, nor for a patch no smaller than the
// entry's stored bytes.
#ifndef BRINDEL_LAUNCHER_CHANGED_ENTRIES_H_
#define BRINDEL_LAUNCHER_CHANGED_ENTRIES_H_

#include <cstddef>
#include <unordered_map>
#include <vector>

#include "installed_record.h"
#include "package_index.h"

namespace launcher {

// Reading more files at once than this gains nothing on a participant's
// disk, and each reader holds a buffer.
constexpr unsigned kMostFileCheckers = 16;

struct ChangedEntries {
  std::vector<std::size_t> fetch;
  UnchangedFiles unchanged;
  std::unordered_map<std::size_t, std::size_t> patch_for;  // entry: patch
};

ChangedEntries entries_to_fetch(const PackageIndex& index);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_CHANGED_ENTRIES_H_
