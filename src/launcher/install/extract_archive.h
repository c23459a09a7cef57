// Unpacking a zip archive in-process: in place into the current folder, or
// into a staging folder that an installation then moves into place.
//
// Contract: extract_archive() unpacks every entry of the archive at
// `archive_path` into the current folder, replacing files that are already
// there without asking, and keeps the executable bit of programs. It writes
// nothing outside the current folder: an entry with an absolute path (on
// Windows also one with a drive or a leading backslash), with a ".." component
// or leading through a symbolic link is refused, and so is a
// symbolic link whose target could lead outside (archive_entry_rules.h); the
// other entries are still unpacked. The installed version file
// ("Halvory/Version.txt") is written last, and only when every other entry was
// written, so an unpacking that failed or was killed never leaves a new version
// file beside old or missing files. True only when the archive could be read
// to its end and every entry was written.
//
// stage_archive() unpacks by the same rules into `folder` (relative to the
// current folder; an empty folder the caller made) as if that were the
// current folder: entry paths are taken below it, and links are judged from
// where they stand inside it. The installed version file is not written. It
// gives what it staged (staged_entry.h: every other entry written, and the
// version file's content) only when the archive could be read to its end and
// every entry, the version file's included, was taken; else nothing, and a
// refused entry counts as a damaged one does.
//
// Given an EntryCheck (entry_check.h), stage_archive() holds every entry to
// the package index as it reads it: an entry that is not the index's next
// line (a link never is), or whose data goes beyond its line's size, is not
// read further, and the staging ends at once and fails; so does an entry
// whose size, CRC-32 or BLAKE3 is not its line's, and an archive that ends
// before the index does. The version file is then read up to its line's
// size, else up to 64 KiB. Each file staged is handed to the disk to write
// back at once (platform::start_write_back).
//
// stage_entries() is stage_archive() from a reader that is already open on
// an archive, however it reads it (a stream of a file still arriving, say),
// and a writer from open_unpacking_writer(), which the caller closes. It
// tells `watch` of each entry before it is taken (written, refused or held
// back alike) and holds the entries to the watch's check, where it has one,
// their headers' places included when the reader reads in order. The
// seekable reader of a complete file jumps to where the central directory
// points, so stage_archive() first holds the local header at each line's
// offset to that line (archive_layout.h). A reader of a span of the archive
// (from a byte other than the first, ending with the entry of the check's
// last line) is watched with `first_byte` and `ends_with_index` set: the
// staging then ends, whole, when the check is complete.
//
// stage_unindexed() is stage_archive() for an archive that no index
// describes: the archive's own central directory and the rules above are all
// it is held to. `archive_at_fault` tells, when it fails, whether the
// archive was at fault (it cannot be opened or read to its end, an entry's
// data is damaged, or the rules refuse an entry) rather than the disk.
//
// open_unpacking_writer() gives a disk writer with the rules above. The
// archive library reads the process's file creation mask as it makes one, by
// setting it for a moment: make it where no other thread creates files.
#ifndef BRINDEL_LAUNCHER_EXTRACT_ARCHIVE_H_
#define BRINDEL_LAUNCHER_EXTRACT_ARCHIVE_H_

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "archive_io.h"
#include "entry_check.h"
#include "staged_entry.h"

namespace launcher {

bool extract_archive(const char* archive_path);

std::optional<Staged> stage_archive(const char* archive_path, const std::filesystem::path& folder,
                                    EntryCheck* check = nullptr);

struct StagingWatch {
  std::function<void()> entry_started;
  EntryCheck* check = nullptr;  // none: the entries are held to no index
  // The reader reads the archive in order from `first_byte` on, so where it
  // reads each header, plus that, is where the header is in the archive.
  bool reads_in_order = false;
  std::uint64_t first_byte = 0;
  // The bytes end with the entry of the check's last line (a span of the
  // archive): the reading stops once the check is complete.
  bool ends_with_index = false;
  // Where given, set when the staging fails for the archive's sake.
  bool* archive_at_fault = nullptr;
};

std::optional<Staged> stage_unindexed(const char* archive_path, const std::filesystem::path& folder,
                                      bool& archive_at_fault);

std::optional<Staged> stage_entries(archive* reader, archive* writer,
                                    const std::filesystem::path& folder, const StagingWatch& watch);

Writer open_unpacking_writer();

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_EXTRACT_ARCHIVE_H_
