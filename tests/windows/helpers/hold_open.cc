// Holds a file open as a running program or a virus scanner does, without
// FILE_SHARE_DELETE, so that Windows refuses to rename, replace or delete it
// while it is held.
//
//   hold_open FILE READY RELEASE
//
// Opens FILE for reading (others may read and write it, but not delete or
// rename it), then creates the file READY and holds FILE until the file
// RELEASE exists, at most five minutes, so that a test that dies never
// leaves it held. Exit code 0 once released; 1, with the reason on standard
// error, when FILE cannot be opened or READY cannot be made; 2 for a
// command line it does not know.
#include <windows.h>

#include <cstdio>

namespace {

constexpr DWORD kPollMilliseconds = 50;
constexpr DWORD kLongestHoldMilliseconds = 5 * 60 * 1000;

// Closes the handle when it goes.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (is_open())
      CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  bool is_open() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

HANDLE open_file(const wchar_t* path, DWORD access, DWORD share, DWORD disposition) {
  return CreateFileW(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fputs("usage: hold_open FILE READY RELEASE\n", stderr);
    return 2;
  }
  const Handle held(
      open_file(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
  if (!held.is_open()) {
    std::fprintf(stderr, "cannot open the file to hold (error %lu)\n", GetLastError());
    return 1;
  }
  if (!Handle(open_file(argv[2], GENERIC_WRITE, 0, CREATE_ALWAYS)).is_open()) {
    std::fprintf(stderr, "cannot make the ready file (error %lu)\n", GetLastError());
    return 1;
  }
  for (DWORD waited = 0; waited < kLongestHoldMilliseconds; waited += kPollMilliseconds) {
    if (GetFileAttributesW(argv[3]) != INVALID_FILE_ATTRIBUTES)
      break;
    Sleep(kPollMilliseconds);
  }
  return 0;
}
