/*
 * Takes the lock with flock on a newly opened descriptor and hands that descriptor to the returned
 * RunLock, whose destructor closes it.
 */
#include "platform/run_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

namespace {

class PosixRunLock final : public RunLock {
 public:
  explicit PosixRunLock(int descriptor) : descriptor_(descriptor) {}
  ~PosixRunLock() override { close(descriptor_); }  // the lock goes with it
  PosixRunLock(const PosixRunLock&) = delete;
  PosixRunLock& operator=(const PosixRunLock&) = delete;

 private:
  int descriptor_;
};

}  // namespace

RunLockAttempt take_run_lock(const char* path) {
  RunLockAttempt attempt;
  // O_CLOEXEC keeps the descriptor out of programs the launcher executes; an inherited copy would
  // hold the lock after the launcher ended.
  const int descriptor = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (descriptor < 0)
    return attempt;
  if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    // errno is read before close, which may overwrite it.
    attempt.state =
        errno == EWOULDBLOCK ? RunLockState::kHeldElsewhere : RunLockState::kUnavailable;
    close(descriptor);
    return attempt;
  }
  attempt.state = RunLockState::kTaken;
  attempt.lock = std::make_unique<PosixRunLock>(descriptor);
  return attempt;
}

}  // namespace platform
