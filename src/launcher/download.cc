#include "download.h"

#include <curl/curl.h>

#include <cstdio>
#include <string>

#include "curl_handle.h"
#include "download_target.h"
#include "download_timeouts.h"
#include "util/panic.h"

namespace launcher {

namespace {

// libcurl's default receive buffer makes a large download about a third
// slower than the curl tool; this size brings it to parity.
constexpr long kReceiveBufferBytes = 512 * 1024;

// Only the options the download needs; proxy and TLS settings keep libcurl's
// defaults, so proxy variables apply and certificates are always verified.
// Redirects are not followed (libcurl's default).
bool set_options(CURL* transfer, const char* url, DownloadTarget& target, StallWatch& watch,
                 char* error_text) {
  const DownloadTimeouts timeouts = download_timeouts();
  curl_easy_setopt(transfer, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);  // speed only
  return curl_easy_setopt(transfer, CURLOPT_ERRORBUFFER, error_text) == CURLE_OK &&
         curl_easy_setopt(transfer, CURLOPT_URL, url) == CURLE_OK &&
         curl_easy_setopt(transfer, CURLOPT_WRITEFUNCTION, &write_body_to_file) == CURLE_OK &&
         curl_easy_setopt(transfer, CURLOPT_WRITEDATA, &target) == CURLE_OK &&
         curl_easy_setopt(transfer, CURLOPT_FAILONERROR, 1L) == CURLE_OK &&
         curl_easy_setopt(transfer, CURLOPT_CONNECTTIMEOUT_MS,
                          static_cast<long>(timeouts.connect.count())) == CURLE_OK &&
         curl_easy_setopt(transfer, CURLOPT_XFERINFOFUNCTION, &StallWatch::on_progress) ==
             CURLE_OK &&
         curl_easy_setopt(transfer, CURLOPT_XFERINFODATA, &watch) == CURLE_OK &&
         curl_easy_setopt(transfer, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
}

// Why a finished transfer did not deliver the file, in libcurl's words where
// it has them.
std::string failure_text(CURLcode result, const char* error_text, long status,
                         const DownloadTarget& target, const StallWatch& watch) {
  if (!target.check_refusal.empty())
    return target.check_refusal;
  if (target.shortage)
    return shortage_message(*target.shortage);
  if (target.refused_status != 0)
    return "HTTP status " + std::to_string(target.refused_status);
  if (watch.gave_up()) {
    return "no data arrived for " + std::to_string(watch.limit().count()) + " ms";
  }
  if (result == CURLE_OK)
    return "HTTP status " + std::to_string(status);
  return error_text[0] != '\0' ? error_text : curl_easy_strerror(result);
}

bool is_transient_status(long status) {
  switch (status) {
    case 408:  // request time-out
    case 429:  // too many requests
    case 500:
    case 502:
    case 503:
    case 504:
      return true;
    default:
      return false;
  }
}

// Failures of the way to the server, not of what it sent.
bool is_transient_transport_error(CURLcode result) {
  switch (result) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_PARTIAL_FILE:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      return true;
    default:
      return false;
  }
}

bool is_transient(CURLcode result, long status, const DownloadTarget& target,
                  const StallWatch& watch) {
  if (!target.check_refusal.empty() || target.shortage)
    return false;
  if (is_transient_status(status))
    return true;
  if (status != 0 && !is_success_status(status))
    return false;
  return watch.gave_up() || is_transient_transport_error(result);
}

long retry_after_seconds(CURL* transfer) {
  curl_off_t seconds = 0;
  if (curl_easy_getinfo(transfer, CURLINFO_RETRY_AFTER, &seconds) != CURLE_OK || seconds <= 0)
    return -1;
  return static_cast<long>(seconds);
}

void report_failure(const char* url, const std::string& why) {
  std::fprintf(stderr, "ERROR: download of %s failed: %s\n", url, why.c_str());
}

}  // namespace

DownloadAttempt attempt_download(const char* url, const char* local_path, BodyCheck* check) {
  if (url == nullptr || local_path == nullptr)
    PANIC();
  const CurlHandle transfer;
  if (!transfer) {
    report_failure(url, "no transfer handle");
    return {};
  }
  DownloadTarget target(local_path, transfer.get(), check);
  StallWatch watch(download_timeouts().stall);
  char error_text[CURL_ERROR_SIZE] = "";
  if (!set_options(transfer.get(), url, target, watch, error_text)) {
    report_failure(url, error_text[0] != '\0' ? error_text : "cannot set up the transfer");
    return {};
  }
  const CURLcode result = curl_easy_perform(transfer.get());
  long status = 0;
  curl_easy_getinfo(transfer.get(), CURLINFO_RESPONSE_CODE, &status);
  std::string why;
  if (result == CURLE_OK && is_success_status(status) && keep_download(target, why))
    return {DownloadResult::kStored, false, -1, std::nullopt};
  drop_download(target);
  report_failure(url, why.empty() ? failure_text(result, error_text, status, target, watch) : why);
  DownloadAttempt attempt;
  // No status line: the connection, the name or the time-out failed before
  // the server said anything.
  attempt.result = status == 0 ? DownloadResult::kNoAnswer : DownloadResult::kFailed;
  // A whole body that could not be stored or was not approved is final.
  attempt.transient = why.empty() && is_transient(result, status, target, watch);
  attempt.retry_after_seconds = retry_after_seconds(transfer.get());
  attempt.shortage = target.shortage;
  return attempt;
}

DownloadResult fetch_url(const char* url, const char* local_path, BodyCheck* check) {
  return attempt_download(url, local_path, check).result;
}

}  // namespace launcher

bool download_file(const char* url, const char* local_path) {
  return launcher::fetch_url(url, local_path, nullptr) == launcher::DownloadResult::kStored;
}
