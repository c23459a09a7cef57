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
  const auto grown = policy.first_pause * (1LL << retry);
  const std::chrono::milliseconds pause(
      static_cast<long long>(static_cast<double>(grown.count()) * jitter()));
  return std::max<std::chrono::milliseconds>(pause, asked);
}

DownloadAttempt fetch_retrying(const char* url, const char* local_path, const MakeCheck& make_check,
                               const RunOptions& options, const RetryNotice& notice) {
  const RetryPolicy& policy = options.retry;
  // What each attempt kept is known from the attempt itself: the part is
  // read once per attempt, as the attempt takes it up.
  std::uint64_t most_kept = 0;
  int fresh_starts = 0;
  for (int retry = 0;; ++retry) {
    const auto began = std::chrono::steady_clock::now();
    DownloadAttempt attempt;
    {
      const std::unique_ptr<BodyCheck> check = make_check ? make_check() : nullptr;
      attempt = attempt_download(url, local_path, check.get(), options);
    }
    support_log(attempt_line(url, retry + 1 + fresh_starts, policy.retries + 1 + fresh_starts,
                             attempt, since(began)));
    if (attempt.start_afresh && fresh_starts < kFreshStarts) {
      ++fresh_starts;
      support_log(fresh_start_line(url, attempt));
      --retry;  // a fresh start is no retry: the loop's step gives it back
      continue;
    }
    // An attempt that got further than every one before it gives back the
    // retries used: a connection that breaks every few minutes still brings
    // the whole file, one that gets nowhere still ends.
    const std::uint64_t kept = attempt.transient ? attempt.kept_for_next : 0;
    if (kept > most_kept) {
      most_kept = kept;
      retry = 0;
    }
    if (attempt.result == DownloadResult::kStored || !attempt.transient || retry >= policy.retries)
      return attempt;
    const std::optional<std::chrono::milliseconds> pause =
        retry_pause(policy, retry, attempt.retry_after_seconds);
    if (!pause) {
      support_log(wait_refused_line(attempt.retry_after_seconds, kLongestRetryAfter));
      return attempt;
    }
    support_log(pause_line(retry + 2, *pause));
    if (notice)
      notice(retry + 1, *pause);
    std::this_thread::sleep_for(*pause);
    if (notice)
      notice(retry + 1, std::nullopt);
  }
}

}  // namespace launcher
