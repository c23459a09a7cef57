// POSIX implementation of the platform layer (this machine and any Unix).
#include "platform/platform.h"

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

void sleep_ms(unsigned milliseconds) {
  timespec left{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1000000L};
  // A signal cuts nanosleep short; carry on with what is left of the wait.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

namespace platform {

bool make_dir(const char* path) {
  return mkdir(path, 0777) == 0;
}

bool change_dir(const char* path) {
  return chdir(path) == 0;
}

namespace {

// Opened read-only: fsync needs no write access to the file, and a folder
// cannot be opened any other way.
bool flush_opened(const char* path, int flags) {
  const int descriptor = open(path, flags | O_RDONLY | O_CLOEXEC);
  if (descriptor < 0)
    return false;
  const bool flushed = fsync(descriptor) == 0;
  return close(descriptor) == 0 && flushed;
}

}  // namespace

bool flush_file(const char* path) {
  return flush_opened(path, 0);
}

bool flush_folder(const char* path) {
  return flush_opened(path, O_DIRECTORY);
}

std::FILE* create_new_file(const char* path) {
  // O_EXCL makes a link in the way fail rather than be followed.
  const int descriptor = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (descriptor < 0)
    return nullptr;
  std::FILE* file = fdopen(descriptor, "wb");
  if (file == nullptr)
    close(descriptor);
  return file;
}

bool set_modified_time(const char* path, std::int64_t seconds) {
  const struct timespec times[2] = {{0, UTIME_NOW}, {static_cast<time_t>(seconds), 0}};
  return utimensat(AT_FDCWD, path, times, AT_SYMLINK_NOFOLLOW) == 0;
}

void start_write_back(const char* path) {
#if defined(__linux__)
  const int descriptor = open(path, O_RDONLY | O_CLOEXEC);
  if (descriptor < 0)
    return;
  sync_file_range(descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
  close(descriptor);
#else
  (void)path;
#endif
}

bool apply_unpacked_mode(const char* path, unsigned mode) {
  // umask can only be read by setting it; it is set back at once, as the
  // archive library does when it makes a disk writer.
  const mode_t mask = umask(0);
  umask(mask);
  return chmod(path, static_cast<mode_t>(mode) & 0777 & ~mask) == 0;
}

bool flush_file_system(const char* folder) {
#if defined(__linux__)
  const int descriptor = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0)
    return false;
  const bool flushed = syncfs(descriptor) == 0;
  return close(descriptor) == 0 && flushed;
#else
  static_cast<void>(folder);
  return false;
#endif
}

unsigned usable_processors() {
#if defined(__linux__)
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
    return static_cast<unsigned>(CPU_COUNT(&allowed));
#endif
  const unsigned online = std::thread::hardware_concurrency();
  return online > 0 ? online : 1;
}

bool start_detached_thread(void (*body)(void*), void* argument) {
  try {
    std::thread(body, argument).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

namespace {

// A Windows program gets its arguments as one text and splits it on blanks;
// the nearest thing without a shell is to split on blanks too.
std::vector<std::string> split_on_blanks(const char* text) {
  std::vector<std::string> words;
  std::string word;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == ' ' || *p == '\t') {
      if (!word.empty())
        words.push_back(word);
      word.clear();
    } else {
      word += *p;
    }
  }
  if (!word.empty())
    words.push_back(word);
  return words;
}

}  // namespace

bool run_and_wait(const char* program, const char* arguments) {
  std::vector<std::string> words;
  if (arguments != nullptr)
    words = split_on_blanks(arguments);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program));
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  // posix_spawn, unlike posix_spawnp, takes the path as it stands: a bare
  // name is a file of the current folder, never something found along PATH.
  pid_t child = 0;
  if (posix_spawn(&child, program, nullptr, nullptr, argv.data(), environ) != 0)
    return false;
  int status = 0;
  // Only a signal may cut the wait short; any other failure (ECHILD, when
  // the children are reaped elsewhere) leaves the end unknown.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR)
      return false;
  }
  return true;
}

}  // namespace platform
