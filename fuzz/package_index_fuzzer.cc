// Feeds arbitrary bytes to the package index's reader. Any memory error or
// undefined behaviour is a failure, and so is an index that reads but does
// not write back to the same bytes: the reader takes exactly one spelling of
// each index, the one the publishing tool writes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "package_index.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const launcher::PackageIndexParse parsed = launcher::parse_package_index(text);
  if (parsed.ok() && launcher::format_package_index(parsed.index) != text) {
    __builtin_trap();
  }
  return 0;
}
