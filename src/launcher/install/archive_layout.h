// Where the package index says each entry's bytes lie, held against the
// complete archive file.
//
// Contract: layout_fault() reads, at each line's offset in the file at
// `archive_path`, the entry's local header, and gives what is wrong with the
// first one that is not a local header of that line's name and compression
// method, or that leaves no room in the file for the line's compressed
// bytes; nothing when all hold. It reads the headers only (a few dozen bytes
// per entry). A reader that finds its entries through the central directory
// is thereby held to the same places as one that reads the archive from its
// first byte, so that bytes put ahead of the archive, or entries moved
// within it, are refused by both.
#ifndef BRINDEL_LAUNCHER_ARCHIVE_LAYOUT_H_
#define BRINDEL_LAUNCHER_ARCHIVE_LAYOUT_H_

#include <optional>
#include <string>

#include "package_index.h"

namespace launcher {

std::optional<std::string> layout_fault(const char* archive_path, const PackageIndex& index);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_ARCHIVE_LAYOUT_H_
