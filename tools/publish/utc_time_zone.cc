#include "utc_time_zone.h"

#include <stdlib.h>
#include <time.h>

namespace publish {
namespace {

constexpr const char* kZoneVariable = "TZ";
// A POSIX rule: the zone named UTC, no offset, no summer time; needs no
// zone files.
constexpr const char* kUtcRule = "UTC0";

}  // namespace

void use_utc_time_zone() {
  setenv(kZoneVariable, kUtcRule, 1);
  tzset();
}

}  // namespace publish
