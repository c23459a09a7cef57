// A download that tries again after a transient failure.
//
// Contract: fetch_retrying() makes one attempt (attempt_download) and, while
// the failure is transient (download.h) and retries are left, waits and
// makes another, each going on from what the attempts before it kept, with a
// fresh check from `make_check` (null from it: unchecked) that is shown the
// kept bytes first. Each attempt, each pause and a wait it will not make go
// to the support log (download_log_lines.h). An attempt that leaves more of
// the file kept than any before it in this call starts the count of retries
// anew, so that a transfer broken off again and again, but further each
// time, is finished within the call. The pauses grow: the first pause, then twice,
// four and eight times it, each scaled by a random factor between 0.75 and
// 1.25 so that many launchers do not come back at once. A server's
// Retry-After is honoured when it asks for at most kLongestRetryAfter (the
// pause is then at least that long); one that asks for longer ends the
// download. `notice`, when given, is told of every pause before it begins,
// and told again without one when the attempt after it starts. The result is
// the last attempt's. How often and after which pauses comes from
// `options.retry` (retry_policy.h), and every attempt is made with `options`.
// An attempt that tells to start afresh (download.h: kept bytes that could
// not be read back, or whose whole was refused) is followed at once, once per
// call and without using a retry, by one from the first byte with a fresh
// check, logged as such; the check of each attempt is gone before the next
// one's is made, so that nothing it reads still holds the part.
// A server that sends a bad file every time thus fails after that one.
#ifndef BRINDEL_LAUNCHER_DOWNLOAD_RETRIES_H_
#define BRINDEL_LAUNCHER_DOWNLOAD_RETRIES_H_

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "body_check.h"
#include "download.h"
#include "retry_policy.h"
#include "run_options.h"

namespace launcher {

constexpr std::chrono::seconds kLongestRetryAfter{60};

// The pause before retry number `retry` (0 for the first) under `policy`,
// honouring `retry_after_seconds` (negative: none given); nullopt when the
// server asked for longer than kLongestRetryAfter.
std::optional<std::chrono::milliseconds> retry_pause(const RetryPolicy& policy, int retry,
                                                     long retry_after_seconds);

using MakeCheck = std::function<std::unique_ptr<BodyCheck>()>;
// Told the number of the retry to come (1 for the first) and the pause before
// it; nullopt once the pause is over.
using RetryNotice = std::function<void(int retry, std::optional<std::chrono::milliseconds> pause)>;

DownloadAttempt fetch_retrying(const char* url, const char* local_path, const MakeCheck& make_check,
                               const RunOptions& options, const RetryNotice& notice = {});

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_DOWNLOAD_RETRIES_H_
