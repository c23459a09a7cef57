/*
 * Turns a status into text for failure messages; the number is printed for an exit code or a
 * signal, but not for a time-out.
 */
#include "exit_status.h"

#include <string.h>

namespace test_support {

std::ostream& operator<<(std::ostream& out, const ExitStatus& status) {
  switch (status.kind) {
    case ExitStatus::Kind::kExited:
      return out << "exit code " << status.number;
    case ExitStatus::Kind::kSignalled:
      return out << "signal " << status.number << " (" << strsignal(status.number) << ")";
    case ExitStatus::Kind::kTimedOut:
      return out << "timed out";
  }
  return out;
}

}  // namespace test_support
