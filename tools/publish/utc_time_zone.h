// Makes the tool's local time UTC.
//
// Contract: use_utc_time_zone() sets TZ to UTC for this process (and nothing
// else), so every later conversion to local time gives UTC. It must run before
// any other thread starts, since it changes the environment.
//
// Why: a zip entry stores its time as a local date and time without a zone,
// converted by the C library; the same entry time written in two zones gives
// two different archives. In UTC the tool writes the same bytes wherever it
// runs.
#ifndef BRINDEL_TOOLS_PUBLISH_UTC_TIME_ZONE_H_
#define BRINDEL_TOOLS_PUBLISH_UTC_TIME_ZONE_H_

namespace publish {

void use_utc_time_zone();

}  // namespace publish

#endif  // BRINDEL_TOOLS_PUBLISH_UTC_TIME_ZONE_H_
