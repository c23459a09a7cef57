// Loaded into install_probe or manifest_probe with LD_PRELOAD (power_cut_test.cc): notes every
// fsync, syncfs, rename (renameat as well), mkdir and remove the program
// makes, one tab-separated line each and in the order they happen, in the
// file named by the environment variable FLUSH_RECORD, and hands every call
// on to the real function; a rename, mkdir or remove that failed changed
// nothing and is not noted. Paths are noted absolute: an fsync by where its
// descriptor leads, a renameat's names by where their folders' descriptors
// lead, the others against the current folder. With FLUSH_RECORD_NO_SYNCFS
// set, syncfs fails with ENOSYS, as where a file system cannot be flushed
// whole, and is not noted. With FLUSH_RECORD_KILL_AFTER=N the program kills
// itself with SIGKILL once the N-th call is noted: a kill at an exact point of
// its work.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

void note(const std::string& line) {
  const char* record = std::getenv("FLUSH_RECORD");
  if (record == nullptr)
    return;
  const int file = open(record, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (file < 0)
    return;
  const std::string whole = line + "\n";
  // One write per line, so lines of two threads never mix.
  const ssize_t written = write(file, whole.data(), whole.size());
  static_cast<void>(written);
  close(file);
  static long noted = 0;
  const char* kill_after = std::getenv("FLUSH_RECORD_KILL_AFTER");
  if (kill_after != nullptr && ++noted == std::atol(kill_after))
    raise(SIGKILL);
}

std::string absolute(const char* path) {
  if (path[0] == '/')
    return path;
  char folder[PATH_MAX];
  return std::string(getcwd(folder, sizeof folder) != nullptr ? folder : "?") + "/" + path;
}

std::string opened_path(int descriptor) {
  char path[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
  const ssize_t length = readlink(link.c_str(), path, sizeof path);
  return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : "?";
}

// A path given against a folder's descriptor (or AT_FDCWD).
std::string absolute_at(int folder, const char* path) {
  if (path[0] == '/' || folder == AT_FDCWD)
    return absolute(path);
  return opened_path(folder) + "/" + path;
}

template <typename Function>
Function real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int descriptor) {
  note("fsync\t" + opened_path(descriptor));
  static const auto next = real<int (*)(int)>("fsync");
  return next(descriptor);
}

extern "C" int syncfs(int descriptor) noexcept {
  if (std::getenv("FLUSH_RECORD_NO_SYNCFS") != nullptr) {
    errno = ENOSYS;
    return -1;
  }
  note("syncfs\t" + opened_path(descriptor));
  static const auto next = real<int (*)(int)>("syncfs");
  return next(descriptor);
}

extern "C" int rename(const char* from, const char* to) noexcept {
  static const auto next = real<int (*)(const char*, const char*)>("rename");
  const int result = next(from, to);
  if (result == 0)
    note("rename\t" + absolute(from) + "\t" + absolute(to));
  return result;
}

extern "C" int renameat(int from_folder, const char* from, int to_folder, const char* to) noexcept {
  static const auto next = real<int (*)(int, const char*, int, const char*)>("renameat");
  const int result = next(from_folder, from, to_folder, to);
  if (result == 0)
    note("rename\t" + absolute_at(from_folder, from) + "\t" + absolute_at(to_folder, to));
  return result;
}

extern "C" int mkdir(const char* path, mode_t mode) noexcept {
  static const auto next = real<int (*)(const char*, mode_t)>("mkdir");
  const int result = next(path, mode);
  if (result == 0)
    note("mkdir\t" + absolute(path));
  return result;
}

extern "C" int remove(const char* path) noexcept {
  static const auto next = real<int (*)(const char*)>("remove");
  const int result = next(path);
  if (result == 0)
    note("remove\t" + absolute(path));
  return result;
}
