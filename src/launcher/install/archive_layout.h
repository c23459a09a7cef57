// What the local header at an entry's offset must say for the package
// index's line of that entry.
//
// Contract: local_header_fault() takes the local header read at `line`'s
// offset (zip_local_header.h; name and extra fields parsed) and gives what is
// wrong with it, in words for the support log ("entry "<name>" at byte <N>:
// ..."): no local header signature, another name than the line's, another
// compression method than the line's (the index names only 0, stored, 8,
// deflated, and 93, Zstandard), a flag that asks for encryption (of the data, strong, or of
// the central directory's header values), or, unless the data descriptor
// flag says they follow the data, a CRC-32 or a size (zip64 widened) other
// than the line's. Nothing when all hold. layout_fault_at() words any other
// fault of the entry's bytes (the archive ending within them, say) the same
// way. Pure functions; nothing here reads a file.
#ifndef BRINDEL_LAUNCHER_ARCHIVE_LAYOUT_H_
#define BRINDEL_LAUNCHER_ARCHIVE_LAYOUT_H_

#include <optional>
#include <string>

#include "package_index.h"
#include "zip_local_header.h"

namespace launcher {

std::optional<std::string> local_header_fault(const ZipLocalHeader& header, const IndexEntry& line);

std::string layout_fault_at(const IndexEntry& line, const std::string& what);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_ARCHIVE_LAYOUT_H_
