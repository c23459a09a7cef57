#include "download_timeouts.h"

#include "download_resume.h"
#include "step_progress.h"

namespace launcher {

namespace {

// libcurl gives 0 as the total until the answer declares its length, and
// when it never does; a manifest's size, set before the transfer, then stays.
void report_transfer_progress(curl_off_t received, curl_off_t declared) {
  if (declared > 0)
    progress_set_total(static_cast<std::uint64_t>(declared));
  progress_set(static_cast<std::uint64_t>(received > 0 ? received : 0));
}

}  // namespace

StallWatch::StallWatch(std::chrono::milliseconds limit)
    : limit_(limit), last_byte_at_(Clock::now()) {}

curl_off_t StallWatch::counted_kept() const {
  if (kept_ == 0)
    return 0;
  long status = 0;
  curl_easy_getinfo(transfer_, CURLINFO_RESPONSE_CODE, &status);
  return status == 0 || status == kPartialContentStatus ? static_cast<curl_off_t>(kept_) : 0;
}

int StallWatch::on_progress(void* watch, curl_off_t download_total, curl_off_t download_now,
                            curl_off_t, curl_off_t) {
  auto* self = static_cast<StallWatch*>(watch);
  if (self->part_after_) {
    progress_set(*self->part_after_ +
                 static_cast<std::uint64_t>(download_now > 0 ? download_now : 0));
  } else {
    const curl_off_t kept = self->counted_kept();
    report_transfer_progress(kept + download_now, download_total > 0 ? kept + download_total : 0);
  }
  const Clock::time_point now = Clock::now();
  if (download_now != self->bytes_seen_) {
    self->bytes_seen_ = download_now;
    self->last_byte_at_ = now;
    return 0;
  }
  if (now - self->last_byte_at_ < self->limit_)
    return 0;
  self->gave_up_ = true;
  return 1;  // libcurl ends the transfer with CURLE_ABORTED_BY_CALLBACK
}

}  // namespace launcher
