// A download that tries again after a transient failure.
//
// Contract: a RetryPacer is the one retry policy of every request that may
// be tried again (a whole file, its rest, a range): after an attempt that
// failed for a passing reason, next_try() tells whether to try again and
// first waits the pause. The pauses grow: the first pause, then twice, four
// and eight times it, each scaled by a random factor between 0.75 and 1.25
// so that many launchers do not come back at once. A server's Retry-After is
// honoured when it asks for at most kLongestRetryAfter (the pause is then at
// least that long); one that asks for longer ends the retries. `notice`,
// when given, is told of every pause before it begins, and told again
// without one when the attempt after it starts; every pause and every wait
// it will not make go to the support log (download_log_lines.h). Retries are
// given back only for real progress: when the attempts have got at least
// kRealProgressBytes, or a quarter of the file where its size is known (the
// smaller), further than where they stood when the retries were last given
// back, so that a connection that breaks every few minutes still brings the
// whole file and one that brings a byte at a time still ends. How often and
// after which pauses comes from the run's retry policy (retry_policy.h).
//
// fetch_retrying() makes one download attempt (attempt_download) and paces
// the next ones so, each going on from what the attempts before it kept,
// with a fresh check from `make_check` (null from it: unchecked) that is
// shown the kept bytes first; the progress is what the part keeps. Each
// attempt goes to the support log. The result is the last attempt's. Given
// a `deadline` (a small file's), no attempt runs past it and no pause is
// begun that would end beyond it.
// An attempt that tells to start afresh (download.h: kept bytes that could
// not be read back, or whose whole was refused) is followed at once, once per
// call and without using a retry, by one from the first byte with a fresh
// check, logged as such; the check of each attempt is gone before the next
// one's is made, so that nothing it reads still holds the part.
// A server that sends a bad file every time thus fails after that one.
#ifndef BRINDEL_LAUNCHER_DOWNLOAD_RETRIES_H_
#define BRINDEL_LAUNCHER_DOWNLOAD_RETRIES_H_

#include <chrono>
#include <cstdint>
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

constexpr std::uint64_t kRealProgressBytes = 1024 * 1024;

using MakeCheck = std::function<std::unique_ptr<BodyCheck>()>;
// Told the number of the retry to come (1 for the first) and the pause before
// it; nullopt once the pause is over.
using RetryNotice = std::function<void(int retry, std::optional<std::chrono::milliseconds> pause)>;

class RetryPacer {
 public:
  using Deadline = std::optional<std::chrono::steady_clock::time_point>;

  RetryPacer(const RetryPolicy& policy, RetryNotice notice, Deadline deadline = std::nullopt)
      : policy_(policy), notice_(std::move(notice)), deadline_(deadline) {}

  // `reached`: how far the attempts have got (bytes of the file kept or
  // fetched); `file_size`: the whole file's, 0 when not known.
  bool next_try(long retry_after_seconds, std::uint64_t reached, std::uint64_t file_size);

  // The retries made so far since they were last given back.
  int retries() const { return retry_; }

 private:
  const RetryPolicy& policy_;
  RetryNotice notice_;
  Deadline deadline_;
  int retry_ = 0;
  std::uint64_t given_back_at_ = 0;
};

DownloadAttempt fetch_retrying(const char* url, const char* local_path, const MakeCheck& make_check,
                               const RunOptions& options, const RetryNotice& notice = {},
                               RetryPacer::Deadline deadline = std::nullopt);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_DOWNLOAD_RETRIES_H_
