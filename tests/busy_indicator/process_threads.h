// The threads of this process as the kernel lists them, so that a test sees
// whether the busy indicator's thread is there without asking the indicator.
//
// Contract: process_threads() counts the entries of /proc/self/task at the
// moment it is called (Linux only); 0 when they cannot be listed.
#ifndef BRINDEL_TESTS_BUSY_INDICATOR_PROCESS_THREADS_H_
#define BRINDEL_TESTS_BUSY_INDICATOR_PROCESS_THREADS_H_

#include <cstddef>

std::size_t process_threads();

#endif  // BRINDEL_TESTS_BUSY_INDICATOR_PROCESS_THREADS_H_
