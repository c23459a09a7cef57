#include "util/panic.h"

#include <cstdio>
#include <cstdlib>

namespace util {

void panic_at(const char* source_file, int line) {
  std::fprintf(stderr, "PANIC: %s(%d)\n", source_file, line);
  std::fflush(stderr);
  // _Exit, not exit: another thread may be inside the toolkit or a transfer,
  // and exit handlers or static destructors could block or crash on them.
  std::_Exit(kPanicExitStatus);
}

}  // namespace util
