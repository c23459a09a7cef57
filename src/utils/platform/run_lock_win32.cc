#include "platform/run_lock.h"

#include <windows.h>

#include "platform/win32_text.h"

namespace platform {

namespace {

class Win32RunLock final : public RunLock {
 public:
  explicit Win32RunLock(HANDLE file) : file_(file) {}
  // Closing the handle releases the lock; so does the end of the process.
  ~Win32RunLock() override { CloseHandle(file_); }
  Win32RunLock(const Win32RunLock&) = delete;
  Win32RunLock& operator=(const Win32RunLock&) = delete;

 private:
  HANDLE file_;
};

}  // namespace

RunLockAttempt take_run_lock(const char* path) {
  RunLockAttempt attempt;
  // Shared for reading and writing, so that a second launcher can open the
  // file and find it locked rather than fail to open it.
  HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return attempt;
  OVERLAPPED whole{};
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                  &whole)) {
    attempt.state = GetLastError() == ERROR_LOCK_VIOLATION ? RunLockState::kHeldElsewhere
                                                           : RunLockState::kUnavailable;
    CloseHandle(file);
    return attempt;
  }
  attempt.state = RunLockState::kTaken;
  attempt.lock = std::make_unique<Win32RunLock>(file);
  return attempt;
}

}  // namespace platform
