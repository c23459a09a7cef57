// Making one changed file of the package from the installed one and a
// patch, rather than from the entry's bytes in the archive.
//
// Contract: apply_patch() runs with the working folder current. It reads
// the installed file at `line`'s name whole, as the reference of `patch`
// (package_index.h: one Zstandard frame made with the old content as its
// prefix), whose bytes are `bytes`, decodes the frame into at most the
// line's size, and holds the result to the line: exactly its size and
// BLAKE3. Only then is the file written, below `folder`, created
// exclusively with its parent folders where they are missing, as an
// unpacked entry is (entry_unpack.h), and handed to the disk to write back.
// A base or a line larger than kPatchContentMaxBytes is refused unread, so
// that memory holds at most the base, the result and the patch. False when
// the patch was refused or the file could not be written, `fault` then
// saying why in words for the support log (nothing is left in `folder`);
// the caller then fetches the entry itself.
#ifndef BRINDEL_LAUNCHER_PATCH_APPLY_H_
#define BRINDEL_LAUNCHER_PATCH_APPLY_H_

#include <filesystem>
#include <string>
#include <vector>

#include "package_index.h"

namespace launcher {

bool apply_patch(const IndexEntry& line, const IndexPatch& patch,
                 const std::vector<unsigned char>& bytes, const std::filesystem::path& folder,
                 std::string& fault);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_PATCH_APPLY_H_
