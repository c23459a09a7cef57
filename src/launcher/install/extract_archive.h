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
// refused entry counts as a damaged one does. Where given, `archive_at_fault`
// tells, when it fails, whether the archive was at fault (it cannot be opened
// or read to its end, an entry's data is damaged, or the rules refuse an
// entry) rather than the disk.
//
// A package archive held to its index is staged otherwise (entry_staging.h);
// these are for archives that come without one, as the shareware archive does.
// The archive library reads the process's file creation mask as it makes its
// disk writer, by setting it for a moment: unpack where no other thread
// creates files.
#ifndef BRINDEL_LAUNCHER_EXTRACT_ARCHIVE_H_
#define BRINDEL_LAUNCHER_EXTRACT_ARCHIVE_H_

#include <filesystem>
#include <optional>

#include "archive_io.h"
#include "staged_entry.h"

namespace launcher {

bool extract_archive(const char* archive_path);

std::optional<Staged> stage_archive(const char* archive_path, const std::filesystem::path& folder,
                                    bool* archive_at_fault = nullptr);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_EXTRACT_ARCHIVE_H_
