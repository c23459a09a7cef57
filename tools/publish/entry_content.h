// The whole content of one entry of a published package archive, read
// straight from its place as the archive's index gives it, so that a patch
// can be made from it or to it.
//
// Contract: read_entry_content() reads the local header at `line`'s offset
// in `archive`, which must carry the line's name, then the line's
// compressed bytes after it, and gives what they unpack to: stored, raw
// deflate or one Zstandard frame, as the line's method says. The content
// must have exactly the line's size and BLAKE3; a line larger than
// kPatchContentMaxBytes is not read. Anything else (a missing or short
// archive, another name, an unknown method, bytes that do not unpack to the
// line) throws PublishError naming the archive and the entry.
#ifndef BRINDEL_TOOLS_PUBLISH_ENTRY_CONTENT_H_
#define BRINDEL_TOOLS_PUBLISH_ENTRY_CONTENT_H_

#include <filesystem>
#include <vector>

#include "package_index.h"

namespace publish {

std::vector<unsigned char> read_entry_content(const std::filesystem::path& archive,
                                              const launcher::IndexEntry& line);

}  // namespace publish

#endif  // BRINDEL_TOOLS_PUBLISH_ENTRY_CONTENT_H_
