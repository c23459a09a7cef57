// Archive names in UTF-8 on the calling thread, whatever the process's
// locale.
//
// Contract: while a Utf8Names lives, the calling thread converts multibyte
// text as UTF-8, on every system the same way as far as libarchive's callers
// can tell. libarchive turns a zip entry's name that the archive marks as
// UTF-8 (general-purpose flag bit 11) into "the current locale": in the C
// locale a program starts in, such a name beyond ASCII is lost (the entry
// comes without a name); inside this scope it is the name's own bytes, which
// archive_entry_pathname_utf8 gives and the disk writer writes. Names the
// archive does not mark are taken as they are. Only the thread's character
// type changes; the process's locale, the other threads and everything else
// of the locale stay as they were, and leaving the scope restores the
// thread's own. Use one around every reading of an archive, from opening it
// to its last entry.
// On Windows it does nothing: there libarchive keeps marked names in wide
// characters, from which archive_entry_pathname_utf8 gives UTF-8 and the disk
// writer makes the files.
#ifndef BRINDEL_UTILS_PLATFORM_UTF8_NAMES_H_
#define BRINDEL_UTILS_PLATFORM_UTF8_NAMES_H_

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

}  // namespace platform

#endif  // BRINDEL_UTILS_PLATFORM_UTF8_NAMES_H_
