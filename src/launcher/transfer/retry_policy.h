// How often, and after which pauses, a download that failed for a passing
// reason is tried again (download_retries.h applies it).
//
// Contract: a RetryPolicy is a plain value: at most `retries` attempts after
// the first, the first of them after about `first_pause`, each later pause
// twice the one before it. Made with no arguments it is the launcher's own:
// four more attempts, the first after about a second, so that an unreachable
// server is reported after about 15 s. A run carries its policy in its
// options (run_options.h); nothing of it is shared by the process.
#ifndef BRINDEL_LAUNCHER_RETRY_POLICY_H_
#define BRINDEL_LAUNCHER_RETRY_POLICY_H_

#include <chrono>

namespace launcher {

constexpr int kDownloadRetries = 4;
constexpr std::chrono::milliseconds kFirstRetryPause{1000};

struct RetryPolicy {
  int retries = kDownloadRetries;
  std::chrono::milliseconds first_pause = kFirstRetryPause;
};

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_RETRY_POLICY_H_
