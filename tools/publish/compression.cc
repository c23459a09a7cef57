#include "compression.h"

#include <sched.h>

#include <thread>

#include "publish_error.h"

namespace publish {

Compression parse_compression(const std::string& text) {
  if (text == kDeflateName) {
    return Compression::kDeflate;
  }
  if (text == kZstdName) {
    return Compression::kZstd;
  }
  throw PublishError("The compression \"" + text + "\" is neither " + kDeflateName + " nor " +
                     kZstdName + ".");
}

unsigned compression_threads() {
  // The affinity mask, so that a tool started on a few processors keeps to them.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&set));
  }
  const unsigned all = std::thread::hardware_concurrency();
  return all == 0 ? 1 : all;
}

}  // namespace publish
