// How a child process ended, in a form tests compare and print.
//
// Contract: an ExitStatus is exactly one of three things, never mistaken for
// another: the child exited with a code (exited), a signal ended it
// (killed_by), or it still ran when its time was up and was killed for that
// (timed_out). Two statuses are equal when kind and number are. operator<<
// writes one for failure messages: "exit code 3", "signal 9 (Killed)",
// "timed out".
#ifndef BRINDEL_TESTS_SUPPORT_EXIT_STATUS_H_
#define BRINDEL_TESTS_SUPPORT_EXIT_STATUS_H_

#include <ostream>

namespace test_support {

struct ExitStatus {
  enum class Kind { kExited, kSignalled, kTimedOut };
  Kind kind;
  int number;  // the exit code or the signal; 0 for a time-out

  friend bool operator==(const ExitStatus& a, const ExitStatus& b) {
    return a.kind == b.kind && a.number == b.number;
  }
  friend bool operator!=(const ExitStatus& a, const ExitStatus& b) { return !(a == b); }
};

inline ExitStatus exited(int code) {
  return {ExitStatus::Kind::kExited, code};
}
inline ExitStatus killed_by(int signal) {
  return {ExitStatus::Kind::kSignalled, signal};
}
inline ExitStatus timed_out() {
  return {ExitStatus::Kind::kTimedOut, 0};
}

std::ostream& operator<<(std::ostream& out, const ExitStatus& status);

}  // namespace test_support

#endif  // BRINDEL_TESTS_SUPPORT_EXIT_STATUS_H_
