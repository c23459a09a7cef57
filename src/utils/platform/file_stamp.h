// What the file system says of a file at one moment, to tell later, without
// reading the file, that it has not been written since.
//
// Contract: file_stamp() looks at `path` itself, never at what a link leads
// to, and gives a stamp only for a regular file (nothing for a folder, a
// link, a junction or any other reparse point that stands for another place,
// a missing file, or one that could not be looked at). A stamp holds the
// file's size, its modification and change times in the platform's own
// units (nanoseconds since 1970 on POSIX, 100 ns ticks since 1601 on
// Windows), and its identity: the device (the volume serial number on
// Windows) and the file's number on it (the inode; the file index or, where
// the volume has them, the 128-bit file id). Stamps are only ever compared
// with one another on the same computer, field by field, so the units need
// not agree across platforms. Any write to a file moves its change time;
// on POSIX no program can set it back (only the clock, or writing to the
// disk beneath the file system), so a file whose stamp equals an earlier one
// has not been written since, within the clock's step. On Windows a program
// could set it back on purpose (SetFileInformationByHandle), which editors,
// scanners and the client do not do. On
// Windows the file is opened for its attributes only (no data access,
// sharing everything), so another program holding it open never stops the
// look and is never stopped by it.
#ifndef BRINDEL_UTILS_PLATFORM_FILE_STAMP_H_
#define BRINDEL_UTILS_PLATFORM_FILE_STAMP_H_

#include <cstdint>
#include <filesystem>
#include <optional>

namespace platform {

struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t modified = 0;
  std::int64_t changed = 0;
  std::uint64_t device = 0;
  std::uint64_t id_high = 0;  // 0 where the platform's numbers have 64 bits
  std::uint64_t id_low = 0;

  friend bool operator==(const FileStamp& a, const FileStamp& b) {
    return a.size == b.size && a.modified == b.modified && a.changed == b.changed &&
           a.device == b.device && a.id_high == b.id_high && a.id_low == b.id_low;
  }
  friend bool operator!=(const FileStamp& a, const FileStamp& b) { return !(a == b); }
};

std::optional<FileStamp> file_stamp(const std::filesystem::path& path);

}  // namespace platform

#endif  // BRINDEL_UTILS_PLATFORM_FILE_STAMP_H_
