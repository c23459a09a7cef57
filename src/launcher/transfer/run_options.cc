/*
 * Backs the default run clock with std::time, as a 64-bit count.
 */
#include "run_options.h"

#include <ctime>

namespace launcher {

std::int64_t system_clock_seconds() {
  return static_cast<std::int64_t>(std::time(nullptr));
}

}  // namespace launcher
