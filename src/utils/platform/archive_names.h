// The names of libarchive's entries in UTF-8, on every system and whatever
// the process's locale.
//
// Contract: entry_path() gives the entry's path, and entry_link_target() a
// symbolic link's target, in UTF-8 ("" and nothing when there is none or it
// cannot be given whole); set_entry_path() gives the entry the UTF-8 `path`
// as the disk writer will make it, and is false when it cannot. Read and
// write entries, from opening an archive to its last entry, inside a
// Utf8Names scope.
// Why: libarchive turns a zip entry's name that the archive marks as UTF-8
// (general-purpose flag bit 11) into "the current locale". In the C locale a
// program starts in, a POSIX system loses such a name beyond ASCII (the
// entry comes without one); while a Utf8Names lives, the calling thread
// converts multibyte text as UTF-8, so the name is its own bytes, which these
// functions give and the disk writer writes. Only the thread's character
// type changes; the process's locale and the other threads stay as they
// were, and leaving the scope restores the thread's own. On Windows the
// library keeps such a name in wide characters, and its own UTF-8 form goes
// through the code page, which cannot hold a Greek or CJK name there: these
// functions take the wide form and convert it themselves, and Utf8Names does
// nothing. Names the archive does not mark are taken as libarchive gives
// them (as they are; on Windows in the OEM code page).
#ifndef BRINDEL_UTILS_PLATFORM_ARCHIVE_NAMES_H_
#define BRINDEL_UTILS_PLATFORM_ARCHIVE_NAMES_H_

#include <optional>
#include <string>

struct archive_entry;

namespace platform {

class Utf8Names {
 public:
  Utf8Names();
  ~Utf8Names();
  Utf8Names(const Utf8Names&) = delete;
  Utf8Names& operator=(const Utf8Names&) = delete;

 private:
  void* utf8_ = nullptr;      // the thread's locale inside the scope
  void* previous_ = nullptr;  // the thread's locale before it
};

std::string entry_path(archive_entry* entry);

std::optional<std::string> entry_link_target(archive_entry* entry);

bool set_entry_path(archive_entry* entry, const std::string& path);

}  // namespace platform

#endif  // BRINDEL_UTILS_PLATFORM_ARCHIVE_NAMES_H_
