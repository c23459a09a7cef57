// Feeds arbitrary bytes to the decoding of a parameter list. A fatal stop and
// std::out_of_range (data of 1 to 3 bytes) are expected ends; any memory error
// or undefined behaviour is a failure. What decodes must also survive being
// written and read again, and read back to the same parameters.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "Velkor/Parameter.h"
#include "fuzz_panic.h"

namespace {

bool same(const Velkor::Parameter& a, const Velkor::Parameter& b) {
  return a.name == b.name && a.flag == b.flag && a.values == b.values;
}

bool same(const Velkor::Parameters& a, const Velkor::Parameters& b) {
  if (a.items.size() != b.items.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.items.size(); ++i) {
    if (!same(a.items[i], b.items[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Velkor::Parameters parameters;
  try {
    parameters.decode(text);
  } catch (const FuzzPanic&) {
    return 0;
  } catch (const std::out_of_range&) {
    return 0;
  }
  // Outside the try: a stop or exception here is a failure.
  Velkor::Parameters again;
  again.decode(parameters.encode());
  if (!same(parameters, again)) {
    __builtin_trap();
  }
  return 0;
}
