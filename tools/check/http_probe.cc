#include "http_probe.h"

#include <curl/curl.h>

#include <chrono>

#include "curl_handle.h"
#include "curl_header_list.h"
#include "http_answer.h"
#include "proxy_choice.h"
#include "server_certificate.h"

namespace check {
namespace {

// A head that takes longer than this has stalled; the launcher would give up
// on it too (download_timeouts.h counts its stall watch in the same order).
constexpr std::chrono::seconds kHeadLimit{60};

// The first body byte ends the transfer: only the head is wanted.
size_t stop_at_body(char*, size_t, size_t, void*) {
  return 0;
}

bool set_up(CURL* transfer, const ProbeRequest& request, const launcher::ProxyChoice& proxy,
            launcher::CurlHeaderList& headers, const launcher::RunOptions& options,
            char* error_text) {
  if (request.if_range && !headers.append("If-Range: " + *request.if_range))
    return false;
  return curl_easy_setopt(transfer, CURLOPT_ERRORBUFFER, error_text) == CURLE_OK &&
         curl_easy_setopt(transfer, CURLOPT_URL, request.url.c_str()) == CURLE_OK &&
         launcher::use_proxy(transfer, proxy) &&
         curl_easy_setopt(transfer, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
         (!request.range ||
          curl_easy_setopt(transfer, CURLOPT_RANGE, request.range->c_str()) == CURLE_OK) &&
         curl_easy_setopt(transfer, CURLOPT_WRITEFUNCTION, &stop_at_body) == CURLE_OK &&
         curl_easy_setopt(transfer, CURLOPT_CONNECTTIMEOUT_MS,
                          static_cast<long>(options.timeouts.connect.count())) == CURLE_OK &&
         curl_easy_setopt(transfer, CURLOPT_TIMEOUT_MS,
                          static_cast<long>(std::chrono::milliseconds(kHeadLimit).count())) ==
             CURLE_OK;
}

}  // namespace

ProbeAnswer probe_head(const ProbeRequest& request, const launcher::RunOptions& options) {
  ProbeAnswer answer;
  const launcher::CurlHandle transfer;
  if (!transfer) {
    answer.failure = "no transfer handle";
    return answer;
  }
  char error_text[CURL_ERROR_SIZE] = "";
  launcher::CurlHeaderList headers;
  launcher::ServerCertificateCheck certificate_check{transfer.get(), {}, {}};
  const launcher::ProxyChoice proxy = launcher::choose_proxy(request.url, options.system_proxy);
  if (!set_up(transfer.get(), request, proxy, headers, options, error_text) ||
      !launcher::install_server_certificate_check(certificate_check, request.url.c_str())) {
    answer.failure = error_text[0] != '\0' ? error_text : "cannot set up the transfer";
    return answer;
  }
  const CURLcode result = curl_easy_perform(transfer.get());
  curl_easy_getinfo(transfer.get(), CURLINFO_RESPONSE_CODE, &answer.status);
  if (answer.status == 0) {
    answer.failure = !certificate_check.why.empty() ? certificate_check.why
                     : error_text[0] != '\0'        ? error_text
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
