// File tests, whole-file reads, character replacement and starting a program.
//
// Contract: paths are NUL-terminated byte strings relative to the current
// folder unless absolute. Nothing here shows anything to the user; the only
// output is a diagnostic line on standard error before a fatal stop (panic.h).
// No function keeps state between calls.
#ifndef BRINDEL_UTILS_UTIL_UTILS_H_
#define BRINDEL_UTILS_UTIL_UTILS_H_

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "util/panic.h"

// True when `path` is a file that can be opened for reading; a folder, or a
// file that may not be read, counts as absent.
bool file_exists(const char* path);

// The size of the file in bytes, or -1 when its status cannot be read.
std::int64_t file_size(const char* path);

namespace util {

struct FreeDeleter {
  void operator()(char* buffer) const { std::free(buffer); }
};
// A heap buffer from read_file; released with free() when it goes.
using FileBuffer = std::unique_ptr<char, FreeDeleter>;

}  // namespace util

// The whole file, byte for byte (no line-end translation), followed by one NUL.
// A missing or unreadable file writes "ERROR: File <path> does not exist\n"
// and stops the process; a file that cannot be read whole stops it too.
util::FileBuffer read_file(const char* path);

// Replaces, in place, every byte equal to `from` by `to`, up to the NUL that
// ended the text before the call, even when `to` is NUL. `from` NUL changes
// nothing.
void replace_char(char* buffer, char from, char to);

// Starts the program file and waits until it has ended (see
// platform::run_and_wait for how `program` and `arguments` are taken).
// A program file that cannot be opened for reading writes
// "ERROR: <program> does not exist.\n" and stops the process; a program that
// exists but cannot be started makes this return at once, silently.
void run_process(const char* program, const char* arguments);

#endif  // BRINDEL_UTILS_UTIL_UTILS_H_
