#include <stdlib.h>
#include <unistd.h>

#include "platform/time_zone.h"

namespace platform {

namespace {

constexpr const char* kZoneVariable = "TZ";
constexpr const char* kSystemZoneFile = "/etc/localtime";
// The leading colon makes the C library read the file, not parse a rule.
constexpr const char* kSystemZoneSetting = ":/etc/localtime";

}  // namespace

void pin_local_time_zone() {
  if (getenv(kZoneVariable) == nullptr && access(kSystemZoneFile, R_OK) == 0) {
    setenv(kZoneVariable, kSystemZoneSetting, 0);
  }
}

}  // namespace platform
