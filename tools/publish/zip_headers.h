// The bytes of the zip records that ZipWriter writes around its entries'
// data.
//
// Contract: each function returns one complete record, little-endian, for an
// entry described by its index entry (package_index.h; the name as stored).
// Every entry carries the fixed time kEntryTime (as a DOS date and time that
// stands for itself in any time zone, and as a Unix time in an extended
// timestamp field), owner 0:0 (a Unix owner field) and, in the central
// directory, its mode with its file type in the external attributes under
// the Unix host byte (a folder's is always zip::kFolderPermissions), and
// flag bit 11 (names are UTF-8). Sizes and offsets
// above zip::kMax32 go into a zip64 extra field: in the local header both
// sizes whenever the size needs it, in the central directory exactly the
// fields that need it. local_header() has the same length for any values of
// the same name and size class, so it can be written first with guesses and
// overwritten once the data is written. end_records() writes the zip64 end
// record and its locator only when the count, the directory's size or its
// offset needs them, then the end of central directory record.
#ifndef BRINDEL_TOOLS_PUBLISH_ZIP_HEADERS_H_
#define BRINDEL_TOOLS_PUBLISH_ZIP_HEADERS_H_

#include <cstdint>
#include <ctime>
#include <string>

#include "package_index.h"

namespace publish::zip {

// 2000-01-01 00:00:00 UTC: any fixed instant after the zip format's 1980
// epoch does; it only has to be the same on every run.
constexpr std::time_t kEntryTime = 946684800;

std::string local_header(const launcher::IndexEntry& entry);
std::string central_header(const launcher::IndexEntry& entry);
std::string end_records(std::uint64_t entries, std::uint64_t directory_offset,
                        std::uint64_t directory_size);

}  // namespace publish::zip

#endif  // BRINDEL_TOOLS_PUBLISH_ZIP_HEADERS_H_
