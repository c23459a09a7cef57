// Naming the system's time zone once for the whole process.
//
// Contract: pin_local_time_zone() must run before any other thread starts (it
// may change the environment). Where the C library finds the local zone in
// /etc/localtime and TZ is unset, it sets TZ to ":/etc/localtime": the same
// zone, named explicitly. Local times stay what they were; the game client,
// which inherits the environment, sees the same zone too. Elsewhere it changes
// nothing.
//
// Why: every zip entry's time is converted with mktime, and while TZ is unset
// the C library looks at /etc/localtime again on every call (two file status
// calls per entry). On an archive of many small files that is a sixth of the
// unpacking time.
#ifndef BRINDEL_UTILS_PLATFORM_TIME_ZONE_H_
#define BRINDEL_UTILS_PLATFORM_TIME_ZONE_H_

namespace platform {

void pin_local_time_zone();

}  // namespace platform

#endif  // BRINDEL_UTILS_PLATFORM_TIME_ZONE_H_
