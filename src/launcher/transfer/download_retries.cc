/*
 * Runs a download attempt by attempt until one is stored, fails in a way that is not transient, or
 * has no retry left. The loop in fetch_retrying() hands each transient failure's kept bytes, file
 * size and requested wait to one RetryPacer, which either sleeps and returns true or returns false
 * at once. The pacer carries its retry count and progress mark from call to call, so a single one
 * must serve the whole loop.
 */
#include "download_retries.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <thread>

#include "download_log_lines.h"
#include "support_log.h"
#include "support_log_lines.h"

namespace launcher {

namespace {

// A kept part that spoils the file costs one download from the first byte; a
// server whose own file fails is not asked again and again.
constexpr int kFreshStarts = 1;

double jitter() {
  thread_local std::minstd_rand generator{std::random_device{}()};
  return std::uniform_real_distribution<double>(0.75, 1.25)(generator);
}

}  // namespace

std::optional<std::chrono::milliseconds> retry_pause(const RetryPolicy& policy, int retry,
                                                     long retry_after_seconds) {
  const std::chrono::seconds asked(retry_after_seconds);
  if (asked > kLongestRetryAfter)
    return std::nullopt;
  // Doubles per retry: a first pause of 1000 ms gives 4000 ms for retry 2, which the random factor
  // turns into 3000 to 5000 ms.
  const auto grown = policy.first_pause * (1LL << retry);
  const std::chrono::milliseconds pause(
      static_cast<long long>(static_cast<double>(grown.count()) * jitter()));
  // When no wait was given, `asked` is negative and loses to the pause.
  return std::max<std::chrono::milliseconds>(pause, asked);
}

bool RetryPacer::next_try(long retry_after_seconds, std::uint64_t reached,
                          std::uint64_t file_size) {
  // A file of 2,000,000 bytes needs 500,000 more, an unknown size the full kRealProgressBytes. The
  // floor of 1 keeps a file under 4 bytes from earning its retries back without any progress.
  const std::uint64_t real =
      file_size > 0 ? std::min(kRealProgressBytes, std::max<std::uint64_t>(file_size / 4, 1))
                    : kRealProgressBytes;
  if (reached >= given_back_at_ + real) {
    given_back_at_ = reached;
    retry_ = 0;
  }
  if (retry_ >= policy_.retries)
    return false;
  const std::optional<std::chrono::milliseconds> pause =
      retry_pause(policy_, retry_, retry_after_seconds);
  if (!pause) {
    support_log(wait_refused_line(retry_after_seconds, kLongestRetryAfter));
    return false;
  }
  if (deadline_ && std::chrono::steady_clock::now() + *pause >= *deadline_)
    return false;
  ++retry_;
  support_log(pause_line(retry_ + 1, *pause));
  if (notice_)
    notice_(retry_, *pause);
  std::this_thread::sleep_for(*pause);
  if (notice_)
    notice_(retry_, std::nullopt);
  return true;
}

DownloadAttempt fetch_retrying(const char* url, const char* local_path, const MakeCheck& make_check,
                               const RunOptions& run_options, const RetryNotice& notice,
                               RetryPacer::Deadline deadline) {
  const RetryPolicy& policy = run_options.retry;
  RetryPacer pacer(policy, notice, deadline);
  RunOptions options = run_options;
  int attempts = 0;
  int fresh_starts = 0;
  for (;;) {
    const auto began = std::chrono::steady_clock::now();
    if (deadline) {
      // At least a millisecond: 0 would be no limit at all.
      options.timeouts.whole_attempt =
          std::max(std::chrono::milliseconds(1),
                   std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - began));
    }
    DownloadAttempt attempt;
    {
      const std::unique_ptr<BodyCheck> check = make_check ? make_check() : nullptr;
      attempt = attempt_download(url, local_path, check.get(), options);
    }
    ++attempts;
    // The second number is the attempts made plus the retries left: with 3 retries allowed it
    // reads 1 of 4, then 2 of 4, and it grows when retries are given back or a fresh start adds an
    // attempt.
    support_log(attempt_line(url, attempts, attempts + policy.retries - pacer.retries(), attempt,
                             since(began)));
    if (attempt.start_afresh && fresh_starts < kFreshStarts) {
      ++fresh_starts;
      support_log(fresh_start_line(url, attempt));
      continue;
    }
    if (attempt.result == DownloadResult::kStored || !attempt.transient)
      return attempt;
    // What each attempt kept is known from the attempt itself: the part is
    // read once per attempt, as the attempt takes it up.
    if (!pacer.next_try(attempt.retry_after_seconds, attempt.kept_for_next, attempt.file_size))
      return attempt;
  }
}

}  // namespace launcher
