// One launcher at a time in one working folder.
//
// Contract: take_run_lock() tries, without waiting, to take an exclusive lock
// on the file `path` (made when missing): flock on POSIX, LockFileEx on
// Windows. kTaken: the returned RunLock holds it until it goes.
// kHeldElsewhere: another process holds it (a launcher still running in the
// same folder). kUnavailable: the file could not be made or locked for any
// other reason; a caller may then go on without the lock. The lock belongs to
// the process: a process that ends, however it ends, leaves no lock behind,
// only the file.
#ifndef BRINDEL_PLATFORM_RUN_LOCK_H_
#define BRINDEL_PLATFORM_RUN_LOCK_H_

#include <memory>

namespace platform {

class RunLock {
 public:
  virtual ~RunLock() = default;
};

enum class RunLockState { kTaken, kHeldElsewhere, kUnavailable };

struct RunLockAttempt {
  RunLockState state = RunLockState::kUnavailable;
  std::unique_ptr<RunLock> lock;  // only when taken
};

RunLockAttempt take_run_lock(const char* path);

}  // namespace platform

#endif  // BRINDEL_PLATFORM_RUN_LOCK_H_
