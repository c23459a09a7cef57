// The promises that "brindel-publish check" makes in its help, its manual
// page and the README: its exit statuses and how early it warns of an
// expiring manifest.
//
// Contract: kExitHealthy when no finding is a warning or an error (every
// launcher would succeed), kExitFailing when at least one is an error (some
// launcher would fail), kExitWarnings when there are warnings only. 2 is the
// tool's status for a wrong command line, for every subcommand, and so is
// never one of these. A manifest that expires within kExpiryWarningDays of
// the check is a warning, and so is a small file that changes with every
// publication which a shared cache may keep for more than
// kLongestCacheSeconds (cache_lifetime.h).
#ifndef BRINDEL_TOOLS_PUBLISH_CHECK_STATUS_H_
#define BRINDEL_TOOLS_PUBLISH_CHECK_STATUS_H_

namespace check {

constexpr int kExitHealthy = 0;
constexpr int kExitFailing = 1;
constexpr int kExitWarnings = 3;

constexpr int kExpiryWarningDays = 14;

// Five minutes: a participant who starts the launcher just after a publish
// may wait that long for it, but not for hours.
constexpr long kLongestCacheSeconds = 300;

}  // namespace check

#endif  // BRINDEL_TOOLS_PUBLISH_CHECK_STATUS_H_
