// Linked in place of src/utils/util/panic.cc in the fuzz build only.
#include "fuzz_panic.h"
#include "util/panic.h"

void util::panic_at(const char* /*source_file*/, int /*line*/) {
  throw FuzzPanic{};
}
