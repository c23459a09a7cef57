// Unpacking a zip archive into the current folder, in-process.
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
#ifndef BRINDEL_LAUNCHER_EXTRACT_ARCHIVE_H_
#define BRINDEL_LAUNCHER_EXTRACT_ARCHIVE_H_

namespace launcher {

bool extract_archive(const char* archive_path);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_EXTRACT_ARCHIVE_H_
