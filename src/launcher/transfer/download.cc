#include "download.h"

#include <curl/curl.h>

#include <chrono>
#include <string>
#include <utility>

#include "body_writer.h"
#include "curl_handle.h"
#include "download_resume.h"
#include "download_timeouts.h"
#include "http_answer.h"
#include "proxy_choice.h"
#include "support_log.h"
#include "transfer_setup.h"
#include "util/panic.h"

namespace launcher {

namespace {

// The answer to a range beyond the server's file.
constexpr long kRangeNotSatisfiableStatus = 416;

// Why a finished transfer did not deliver the file, in libcurl's words where
// it has them.
std::string failure_text(CURLcode result, const char* error_text, long status,
                         const DownloadTarget& target, const StallWatch& watch,
                         const ProxyChoice& proxy) {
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
  return without_secrets(proxy, error_text[0] != '\0' ? error_text : curl_easy_strerror(result));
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

std::uint64_t bytes_received(CURL* transfer) {
  curl_off_t bytes = 0;
  if (curl_easy_getinfo(transfer, CURLINFO_SIZE_DOWNLOAD_T, &bytes) != CURLE_OK || bytes < 0)
    return 0;
  return static_cast<std::uint64_t>(bytes);
}

// An attempt that ended before its request could be sent.
DownloadAttempt not_sent(std::string why) {
  DownloadAttempt attempt;
  attempt.failure = std::move(why);
  return attempt;
}

// One transfer, going on from `resume` when it is given. Nothing when the
// answer could not go on from there, having dropped the kept part: the
// download then starts over.
std::optional<DownloadAttempt> transfer_once(const char* url, const char* local_path,
                                             BodyCheck* check,
                                             const std::optional<ResumePoint>& resume,
                                             const RunOptions& options) {
  const CurlHandle transfer;
  if (!transfer)
    return not_sent("no transfer handle");
  DownloadTarget target(local_path, transfer.get(), check, resume, options.free_space);
  StallWatch watch(options.timeouts.stall);
  if (resume)
    watch.count_kept(transfer.get(), resume->kept);
  const ProxyChoice proxy = choose_proxy(url, options.system_proxy);
  if (!proxy.line.empty())
    support_log(proxy.line);
  TransferRequest request{url, &write_body_to_file, &target, &watch, &proxy, {}, {}};
  // The rest of the kept part, guarded by the validator of the file it is
  // the beginning of: a server whose file has changed since answers with the
  // whole new file instead.
  if (resume) {
    request.range = std::to_string(resume->kept) + "-";
    request.if_range = resume->file.validator;
  }
  TransferHold hold;
  if (!set_up_transfer(transfer.get(), request, options, hold)) {
    return not_sent(hold.error_text[0] != '\0' ? without_secrets(proxy, hold.error_text)
                                               : "cannot set up the transfer");
  }
  const CURLcode result = curl_easy_perform(transfer.get());
  DownloadAttempt attempt;
  curl_easy_getinfo(transfer.get(), CURLINFO_RESPONSE_CODE, &attempt.status);
  const long status = attempt.status;
  // An error answer's page, read only to keep the connection, is no byte of
  // the file.
  attempt.bytes_received = is_success_status(status) ? bytes_received(transfer.get()) : 0;
  attempt.resumed_from = target.resumed_from;
  // A proxy that accepted no logon let nothing through: the server has not
  // answered, as one that cannot be reached. What was kept stays for a later
  // run, but this one does not ask again: the answer would be the same, and
  // a refused password offered again and again can lock its account.
  if (std::optional<std::string> refusal = proxy_refusal(transfer.get())) {
    attempt.status = kProxyLogonStatus;
    attempt.failure = std::move(*refusal);
    attempt.result = DownloadResult::kNoAnswer;
    attempt.kept_for_next = drop_download(target, true);
    return attempt;
  }
  if (resume && (target.start_over || status == kRangeNotSatisfiableStatus)) {
    drop_download(target, false);
    if (!target.kept_shown)
      return std::nullopt;
    // The check has counted kept bytes that no body will follow: it would
    // refuse a whole file after them, so the fresh start needs a fresh check.
    attempt.resumed_from = resume->kept;
    attempt.failure = "the kept part could not be read back";
    attempt.start_afresh = true;
    return attempt;
  }
  // A refused certificate ends the transfer before the request, as final.
  std::string why = hold.certificate.why;
  if (why.empty() && result == CURLE_OK && is_success_status(status)) {
    std::optional<std::string> not_kept = keep_download(target);
    if (!not_kept) {
      attempt.result = DownloadResult::kStored;
      return attempt;
    }
    why = std::move(*not_kept);
  }
  // A whole body that could not be stored or was not approved is final.
  attempt.transient = why.empty() && is_transient(result, status, target, watch);
  // What arrived of the server's file stays for the next attempt only while
  // one may still succeed.
  attempt.kept_for_next = drop_download(target, attempt.transient);
  if (target.server_file)
    attempt.file_size = target.server_file->size;
  attempt.failure =
      why.empty() ? failure_text(result, hold.error_text, status, target, watch, proxy) : why;
  // No status line: the connection, the name or the time-out failed before
  // the server said anything.
  attempt.result = status == 0 ? DownloadResult::kNoAnswer : DownloadResult::kFailed;
  attempt.retry_after_seconds = retry_after_seconds(transfer.get());
  attempt.shortage = target.shortage;
  attempt.refused = !target.check_refusal.empty();
  // Kept bytes changed on the disk, or the rest of another file from a
  // server that ignored If-Range, make a whole that fails however good the
  // server's file is.
  attempt.start_afresh = attempt.refused && target.kept_shown;
  if (attempt.start_afresh)
    attempt.resumed_from = resume->kept;  // also where the kept bytes were refused themselves
  return attempt;
}

}  // namespace

DownloadAttempt attempt_download(const char* url, const char* local_path, BodyCheck* check,
                                 const RunOptions& options) {
  if (url == nullptr || local_path == nullptr)
    PANIC();
  const std::string partial_path = std::string(local_path) + kPartialSuffix;
  const std::optional<ResumePoint> resume = resume_point(partial_path);
  if (resume) {
    if (std::optional<DownloadAttempt> resumed =
            transfer_once(url, local_path, check, resume, options))
      return *resumed;
  } else {
    forget_part(partial_path);  // a part without a good record cannot be continued
  }
  DownloadAttempt attempt = *transfer_once(url, local_path, check, std::nullopt, options);
  if (resume)
    attempt.dropped_kept = resume->kept;
  return attempt;
}

DownloadResult fetch_url(const char* url, const char* local_path, BodyCheck* check,
                         const RunOptions& options) {
  return attempt_download(url, local_path, check, options).result;
}

}  // namespace launcher

bool download_file(const char* url, const char* local_path, const launcher::RunOptions& options) {
  return launcher::fetch_url(url, local_path, nullptr, options) ==
         launcher::DownloadResult::kStored;
}
