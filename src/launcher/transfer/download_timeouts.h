// The time-outs of a download: how long a connection may take to be made,
// how long a transfer may go without receiving a single byte, and the lowest
// speed it may keep up for long.
//
// Contract: download_file() gives up, and fails, when connecting takes longer
// than the connect time-out, or when no byte has arrived for the stall
// time-out (before the answer starts, or in the middle of the body), or when
// fewer than `lowest_speed` bytes a second arrive over `lowest_time` (a
// server that sends a byte now and then would otherwise hold a run for hours).
// A slow transfer that keeps above that speed is cut short only where it is
// a small file's (the manifest, a version file, the index), whose attempts
// all end within `small_file_deadline` of the first. Made with no arguments,
// DownloadTimeouts are the launcher's own; a run carries its time-outs in its
// options (run_options.h), and download_file() takes them from there.
#ifndef BRINDEL_LAUNCHER_DOWNLOAD_TIMEOUTS_H_
#define BRINDEL_LAUNCHER_DOWNLOAD_TIMEOUTS_H_

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <optional>

namespace launcher {

constexpr std::chrono::milliseconds kDownloadConnectTimeout{30000};
constexpr std::chrono::milliseconds kDownloadStallTimeout{60000};
constexpr std::uint64_t kLowestSpeedBytesPerSecond = 1024;
constexpr std::chrono::milliseconds kLowestSpeedTime{60000};
// All the attempts at a small file of the run (the manifest, a version file,
// the index), on every base, together.
constexpr std::chrono::milliseconds kSmallFileDeadline{120000};

struct DownloadTimeouts {
  std::chrono::milliseconds connect = kDownloadConnectTimeout;
  std::chrono::milliseconds stall = kDownloadStallTimeout;
  std::uint64_t lowest_speed = kLowestSpeedBytesPerSecond;
  std::chrono::milliseconds lowest_time = kLowestSpeedTime;  // in whole seconds
  std::chrono::milliseconds small_file_deadline = kSmallFileDeadline;
  // One attempt's whole time, set for the attempts at a small file to what
  // is left of its deadline; 0: none.
  std::chrono::milliseconds whole_attempt{0};
};

// Watches one transfer through libcurl's transfer-info callback and ends it
// once no byte has arrived for `limit`. It also hands the bytes received and
// the declared length, when there is one, to the step's progress
// (step_progress.h); after count_kept(), both count from the bytes kept by an
// earlier attempt while the answer is awaited and while it is the rest of
// them (206), and from nothing once it is any other answer. After
// count_as_part(), the transfer is one of several that make up the step:
// the progress is `before` plus what arrived, and its total is the caller's.
class StallWatch {
 public:
  explicit StallWatch(std::chrono::milliseconds limit);

  void count_kept(CURL* transfer, std::uint64_t kept) {
    transfer_ = transfer;
    kept_ = kept;
  }

  void count_as_part(std::uint64_t before) { part_after_ = before; }

  // CURLOPT_XFERINFOFUNCTION with the watch as CURLOPT_XFERINFODATA.
  static int on_progress(void* watch, curl_off_t download_total, curl_off_t download_now,
                         curl_off_t upload_total, curl_off_t upload_now);

  bool gave_up() const { return gave_up_; }
  std::chrono::milliseconds limit() const { return limit_; }

 private:
  using Clock = std::chrono::steady_clock;

  curl_off_t counted_kept() const;

  std::chrono::milliseconds limit_;
  curl_off_t bytes_seen_ = 0;
  Clock::time_point last_byte_at_;
  bool gave_up_ = false;
  CURL* transfer_ = nullptr;  // borrowed, asked for the status while kept_ is not 0
  std::uint64_t kept_ = 0;
  std::optional<std::uint64_t> part_after_;
};

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_DOWNLOAD_TIMEOUTS_H_
