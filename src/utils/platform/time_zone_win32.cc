#include "platform/time_zone.h"

namespace platform {

// The Windows C runtime keeps the zone it read once; there is nothing to pin.
void pin_local_time_zone() {}

}  // namespace platform
