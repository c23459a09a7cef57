// The fatal stop.
//
// Contract: PANIC() writes "PANIC: <source file>(<line>)\n" to standard error,
// completely, and ends the process at once with the status
// util::kPanicExitStatus. It never returns, runs no exit handlers or
// destructors, and never shows a message box. Source file names are those of
// the repository (src/utils/util/utils.cc), whatever folder the build ran in.
#ifndef BRINDEL_UTILS_UTIL_PANIC_H_
#define BRINDEL_UTILS_UTIL_PANIC_H_

namespace util {

constexpr int kPanicExitStatus = 3;

[[noreturn]] void panic_at(const char* source_file, int line);

}  // namespace util

#define PANIC() ::util::panic_at(__FILE__, __LINE__)

#endif  // BRINDEL_UTILS_UTIL_PANIC_H_
