// The thin layer between the portable code and the operating system.
//
// Contract: every function here behaves the same on every platform as far as
// its callers can tell; the launcher and the utilities above this header carry
// no platform #ifdef. CMake compiles exactly one implementation:
// platform_win32.cc on Windows, platform_posix.cc everywhere else.
// All paths are UTF-8 strings relative to the current folder unless absolute
// (on Windows they reach the system's wide-character calls, so a name beyond
// ASCII is the same file whatever the code page; elsewhere their bytes are
// taken as they are). Turn them into std::filesystem paths, and back, only
// through util/utf8_path.h.
#ifndef BRINDEL_UTILS_PLATFORM_PLATFORM_H_
#define BRINDEL_UTILS_PLATFORM_PLATFORM_H_

#include <cstdint>
#include <cstdio>

// Suspends the calling thread for at least `milliseconds`.
void sleep_ms(unsigned milliseconds);

namespace platform {

// Makes one folder. False when it could not be made (an existing one included).
bool make_dir(const char* path);

// Makes `path` the current folder of the process. False when that failed.
bool change_dir(const char* path);

// Puts the data of the file `path` on the disk, past every cache of the
// operating system (fsync; FlushFileBuffers on Windows). False when the file
// could not be opened or flushed.
bool flush_file(const char* path);

// Makes the file `path`, which must not exist yet, not even as a link (a
// link there is never followed), and opens it for writing bytes as they are:
// the stream, which the caller closes, or null when it could not be made.
// It gets the permission bits of a new file under the process's file
// creation mask; it is not handed on to programs this process starts.
std::FILE* create_new_file(const char* path);

// Gives the file `path` the modification time `seconds` (since 1970, UTC),
// as unpacking an archive does; its access time becomes now. False when the
// time could not be set.
bool set_modified_time(const char* path, std::int64_t seconds);

// Asks the system to start writing the data of the file `path` to the disk
// now, without waiting for it (sync_file_range on Linux), so that a flush
// later finds little left to write. A hint only: it promises nothing about
// a power cut, and where the system offers no such call (elsewhere than
// Linux; Windows writes its cache back on its own within seconds) it does
// nothing.
void start_write_back(const char* path);

// Puts everything written to the file system that holds `folder` on the
// disk, the data of every file and the names in every folder, in one call
// (syncfs on Linux): far cheaper than a flush per file, as the journal then
// commits once. False where that cannot be done (elsewhere than Linux, and
// on Windows, where flushing a volume takes an administrator's rights) or
// when it failed; the caller then flushes file by file and folder by folder.
bool flush_file_system(const char* folder);

// Puts the names held by the folder `path` on the disk, so that a file
// renamed into it or made in it is found there after a power cut (fsync of
// the folder). Windows has no way to flush a folder's names on their own
// (FlushFileBuffers takes a file or a whole volume); NTFS keeps them in its
// journal, which it replays in the order the changes were made, so a later
// rename is never found without an earlier one. There this is true and does
// nothing.
bool flush_folder(const char* path);

// Gives the file or folder `path` the permission bits of `mode` the way
// unpacking an archive gives them: through the process's file creation mask,
// and without the set-user-ID, set-group-ID and sticky bits. Windows keeps no
// such bits (a program runs whatever they say), so there it does nothing and
// is true. False when the bits could not be set.
bool apply_unpacked_mode(const char* path, unsigned mode);

// How many processors this process may run on: those its affinity allows
// where the system keeps one (a process started with taskset, or in a
// container held to some cores), else every online processor; at least 1.
unsigned usable_processors();

// Starts `body(argument)` on a new detached thread. False when no thread could
// be started; `body` has then not run and will not run.
bool start_detached_thread(void (*body)(void*), void* argument);

// Starts the program file `program` and waits until it has ended.
// - `program` is taken as given against the current folder (or as an absolute
//   path); it is never searched for along PATH, and no shell is involved.
// - `arguments` null: the child sees only its own path as argument 0.
//   Otherwise the text is passed on as the child's further arguments.
// - The child inherits the environment and the current folder.
// Returns true when the program ran and has ended (its own exit code is not
// looked at); false at once when it could not be started, and false when its
// end could not be waited for (the child may then still be running).
bool run_and_wait(const char* program, const char* arguments);

}  // namespace platform

#endif  // BRINDEL_UTILS_PLATFORM_PLATFORM_H_
