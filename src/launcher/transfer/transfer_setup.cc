/*
 * Turns one request into options on a libcurl easy handle, without starting the transfer.
 * set_up_transfer joins the required options and the helpers with &&, so the first failure skips
 * the rest and yields false. Buffer size and shared connections stay outside that chain, since a
 * transfer works without them.
 */
#include "transfer_setup.h"

namespace launcher {

namespace {

// libcurl's default receive buffer makes a large download about a third
// slower than the curl tool; this size brings it to parity.
constexpr long kReceiveBufferBytes = 512 * 1024;

bool set_headers(CURL* transfer, const TransferRequest& request, CurlHeaderList& headers) {
  if (!headers.append("Cache-Control: no-cache") || !headers.append("Pragma: no-cache"))
    return false;
  if (request.if_range && !headers.append("If-Range: " + *request.if_range))
    return false;
  // libcurl keeps this pointer instead of copying the list, so the list lives in the hold.
  return curl_easy_setopt(transfer, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK;
}

bool set_range(CURL* transfer, const TransferRequest& request) {
  // Null clears a range that an earlier request left on the handle.
  return curl_easy_setopt(transfer, CURLOPT_RANGE,
                          request.range ? request.range->c_str() : nullptr) == CURLE_OK;
}

bool set_timing(CURL* transfer, const TransferRequest& request, const DownloadTimeouts& timeouts) {
  // libcurl takes this limit in whole seconds, so a fraction is dropped: 2500 ms becomes 2.
  const auto lowest_time = std::chrono::duration_cast<std::chrono::seconds>(timeouts.lowest_time);
  // libcurl calls the stall watch only while NOPROGRESS is 0, hence the last option.
  return curl_easy_setopt(transfer, CURLOPT_CONNECTTIMEOUT_MS,
                          static_cast<long>(timeouts.connect.count())) == CURLE_OK &&
         curl_easy_setopt(transfer, CURLOPT_LOW_SPEED_LIMIT,
                          static_cast<long>(timeouts.lowest_speed)) == CURLE_OK &&
         curl_easy_setopt(transfer, CURLOPT_LOW_SPEED_TIME,
                          static_cast<long>(lowest_time.count())) == CURLE_OK &&
         curl_easy_setopt(transfer, CURLOPT_TIMEOUT_MS,
                          static_cast<long>(timeouts.whole_attempt.count())) == CURLE_OK &&
         curl_easy_setopt(transfer, CURLOPT_XFERINFOFUNCTION, &StallWatch::on_progress) ==
             CURLE_OK &&
         curl_easy_setopt(transfer, CURLOPT_XFERINFODATA, request.watch) == CURLE_OK &&
         curl_easy_setopt(transfer, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
}

}  // namespace

bool set_up_transfer(CURL* transfer, const TransferRequest& request, const RunOptions& options,
                     TransferHold& hold) {
  // Must precede the certificate check's installation below, which sets its callback on this
  // handle.
  hold.certificate.transfer = transfer;
  curl_easy_setopt(transfer, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);  // speed only
  if (options.connections && options.connections->get() != nullptr)
    curl_easy_setopt(transfer, CURLOPT_SHARE, options.connections->get());  // speed only
  // The error buffer goes first so that later failures can leave their text in it. request.proxy
  // must not be null.
  return curl_easy_setopt(transfer, CURLOPT_ERRORBUFFER, hold.error_text) == CURLE_OK &&
         curl_easy_setopt(transfer, CURLOPT_URL, request.url) == CURLE_OK &&
         use_proxy(transfer, *request.proxy) &&
         curl_easy_setopt(transfer, CURLOPT_WRITEFUNCTION, request.write) == CURLE_OK &&
         curl_easy_setopt(transfer, CURLOPT_WRITEDATA, request.body) == CURLE_OK &&
         set_timing(transfer, request, options.timeouts) && set_range(transfer, request) &&
         set_headers(transfer, request, hold.headers) &&
         install_server_certificate_check(hold.certificate, request.url);
}

}  // namespace launcher
