// What one run of the launcher is made with: handed down from main through
// the sequence to every step and every transfer that needs a part of it,
// rather than kept by the process, so that a test makes a run of its own
// (short pauses, a clock of its choosing, a volume that looks full) and
// changes nothing for any other run, on another thread or later on.
//
// Contract: a RunOptions made with no arguments is the launcher's own, the
// one main runs with: the system clock, the real free space of the volume
// (volume_free_bytes), the retry policy of retry_policy.h, the time-outs of
// download_timeouts.h, the support log kSupportLogName in the working folder,
// the system's proxy settings (platform/system_proxy.h), which every
// transfer asks for its URL (proxy_choice.h), and a connection share of its
// own (connection_share.h), which every copy of the options hands on, so
// that all the transfers of one run keep to one connection per server. `clock` gives the seconds
// since 1970, UTC; the run reads it once, as it starts, and judges the manifest's expiry against
// that moment. `support_log` is taken relative to the working folder, where the run is when it
// opens the log. `clock`, `free_space` and `system_proxy` must all be callable, and `free_space`
// from any thread: the staging while the package downloads (streamed_stage.h) asks it from a thread
// of its own. A function that takes the options reads them while it runs and keeps no reference to
// them.
#ifndef BRINDEL_LAUNCHER_RUN_OPTIONS_H_
#define BRINDEL_LAUNCHER_RUN_OPTIONS_H_

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "connection_share.h"
#include "download_timeouts.h"
#include "fixed_names.h"
#include "free_space.h"
#include "proxy_choice.h"
#include "retry_policy.h"

namespace launcher {

// Seconds since 1970, UTC.
using WallClock = std::function<std::int64_t()>;

std::int64_t system_clock_seconds();

struct RunOptions {
  WallClock clock = system_clock_seconds;
  FreeSpaceQuery free_space = volume_free_bytes;
  RetryPolicy retry;
  DownloadTimeouts timeouts;
  std::filesystem::path support_log = kSupportLogName;
  SystemProxyQuery system_proxy = platform::system_proxy_for;
  std::shared_ptr<ConnectionShare> connections = std::make_shared<ConnectionShare>();
};

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_RUN_OPTIONS_H_
