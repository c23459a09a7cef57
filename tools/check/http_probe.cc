/*
 * Sends one GET through the launcher's transfer code and keeps only the status and headers. The
 * write callback breaks the transfer off at the first body byte, so a failed transfer is the
 * normal end here and success is judged by the status received.
 */
#include "http_probe.h"

#include <curl/curl.h>

#include <chrono>

#include "curl_handle.h"
#include "http_answer.h"
#include "proxy_choice.h"
#include "transfer_setup.h"

namespace check {
namespace {

// A head that takes longer than this has stalled; the launcher would give up
// on it too (download_timeouts.h counts its stall watch in the same order).
constexpr std::chrono::milliseconds kHeadLimit{60000};

// The first body byte ends the transfer: only the head is wanted.
size_t stop_at_body(char*, size_t, size_t, void*) {
  // libcurl takes a count other than the one it passed as a failed write and stops with a write
  // error.
  return 0;
}

}  // namespace

ProbeAnswer probe_head(const ProbeRequest& request, const launcher::RunOptions& options) {
  ProbeAnswer answer;
  const launcher::CurlHandle transfer;
  if (!transfer) {
    answer.failure = "no transfer handle";
    return answer;
  }
  const launcher::ProxyChoice proxy = launcher::choose_proxy(request.url, options.system_proxy);
  launcher::StallWatch watch(options.timeouts.stall);
  // This holds pointers to the URL text, the stall watch and the proxy choice, so all three must
  // outlive the transfer.
  launcher::TransferRequest asked{request.url.c_str(), &stop_at_body,   nullptr, &watch, &proxy,
                                  request.range,       request.if_range};
  // A copy, so that the limit for heads does not reach the caller's options.
  launcher::RunOptions limited = options;
  limited.timeouts.whole_attempt = kHeadLimit;
  launcher::TransferHold hold;
  if (!launcher::set_up_transfer(transfer.get(), asked, limited, hold)) {
    answer.failure = hold.error_text[0] != '\0' ? hold.error_text : "cannot set up the transfer";
    return answer;
  }
  const CURLcode result = curl_easy_perform(transfer.get());
  curl_easy_getinfo(transfer.get(), CURLINFO_RESPONSE_CODE, &answer.status);
  // The status decides, not `result`: an answer with a body ends in an error by design, whereas 0
  // means that no response code came.
  if (answer.status == 0) {
    // The most specific reason wins: the certificate's, then libcurl's own text passed through
    // without_secrets(), then the general text for the code.
    answer.failure = !hold.certificate.why.empty() ? hold.certificate.why
                     : hold.error_text[0] != '\0'
                         ? launcher::without_secrets(proxy, hold.error_text)
                         : curl_easy_strerror(result);
    return answer;
  }
  answer.answered = true;
  CURL* done = transfer.get();
  answer.location = launcher::header_value(done, "Location");
  answer.content_encoding = launcher::header_value(done, "Content-Encoding");
  answer.content_range = launcher::header_value(done, "Content-Range");
  answer.content_length = launcher::header_value(done, "Content-Length");
  answer.cache_control = launcher::header_value(done, "Cache-Control");
  answer.expires = launcher::header_value(done, "Expires");
  answer.date = launcher::header_value(done, "Date");
  answer.last_modified = launcher::header_value(done, "Last-Modified");
  answer.etag = launcher::header_value(done, "ETag");
  answer.pragma = launcher::header_value(done, "Pragma");
  answer.validator = launcher::validator_of(done);
  return answer;
}

}  // namespace check
