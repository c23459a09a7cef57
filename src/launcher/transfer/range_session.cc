#include "range_session.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <utility>

#include "body_writer.h"
#include "download_resume.h"
#include "download_timeouts.h"
#include "http_answer.h"
#include "support_log.h"
#include "transfer_setup.h"
#include "util/file_stream.h"

namespace launcher {

namespace {

// Where one range's body goes, and what was wrong with its answer.
struct RangeBody {
  CURL* transfer = nullptr;
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  std::uint64_t file_size = 0;
  const std::optional<std::string>* expected_validator = nullptr;  // none: the first answer
  util::FileStream file;
  std::uint64_t written = 0;
  std::string not_ranged;  // why the answer is not the range; empty while it is
  bool write_failed = false;
  std::size_t dropped = 0;  // of an error answer's body
};

// Gives the first reason why the answer's head does not fit the request, or an empty text when it
// does. The checks run from status to range to validator, so a plain 200 is reported by its status
// rather than by its lacking Content-Range.
std::string answer_mismatch(RangeBody& body) {
  long status = 0;
  curl_easy_getinfo(body.transfer, CURLINFO_RESPONSE_CODE, &status);
  if (status != kPartialContentStatus)
    return "the server answered the range with HTTP status " + std::to_string(status);
  const std::optional<std::string> text = header_value(body.transfer, "Content-Range");
  const std::optional<ContentRange> range =
      text ? parse_content_range(*text) : std::optional<ContentRange>();
  if (!range || range->first != body.first || range->last != body.last ||
      range->total != body.file_size) {
    return "the server sent another range: " + text.value_or("none named");
  }
  const std::optional<std::string> validator = validator_of(body.transfer);
  if (!validator)
    return "the server's answer names no version of the file";
  if (body.expected_validator->has_value() && **body.expected_validator != *validator)
    return "the file on the server changed";
  return {};
}

// The answer is judged by its head at its first body byte: nothing of an
// answer that is not the range reaches the file.
size_t write_range(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<RangeBody*>(user);
  const std::size_t bytes = size * count;
  // An error answer's body is read and dropped, so that its connection can
  // carry the next range; its status tells the rest.
  long status = 0;
  curl_easy_getinfo(body->transfer, CURLINFO_RESPONSE_CODE, &status);
  if (status >= kFirstErrorStatus) {
    body->dropped += bytes;
    return body->dropped <= kDroppedErrorBodyBytes ? bytes : 0;
  }
  if (body->written == 0 && body->not_ranged.empty()) {
    body->not_ranged = answer_mismatch(*body);
    if (!body->not_ranged.empty())
      return 0;
  }
  if (!body->not_ranged.empty())
    return 0;
  if (body->written + bytes > body->last - body->first + 1) {
    body->not_ranged = "the server sent more than the range";
    return 0;
  }
  if (std::fwrite(data, 1, bytes, body->file.get()) != bytes) {
    body->write_failed = true;
    return 0;
  }
  body->written += bytes;
  return bytes;
}

bool transient_result(CURLcode result, long status, const StallWatch& watch) {
  if (is_transient_status(status))
    return true;
  // Statuses below 300 include 0, when no answer came. A lasting error such as 404 stays lasting
  // even if the connection also broke.
  return status < 300 && (watch.gave_up() || is_transient_transport_error(result));
}

RangeAnswer failed(std::string why, bool transient = false) {
  RangeAnswer answer;
  answer.failure = std::move(why);
  answer.transient = transient;
  return answer;
}

}  // namespace

RangeSession::RangeSession(std::string url, std::uint64_t file_size, const RunOptions& options)
    : url_(std::move(url)),
      file_size_(file_size),
      options_(options),
      proxy_(choose_proxy(url_, options.system_proxy)) {
  if (!proxy_.line.empty())
    support_log(proxy_.line);
}

RangeAnswer RangeSession::fetch(std::uint64_t first, std::uint64_t last, const char* local_path) {
  if (!transfer_ || first > last || last >= file_size_)
    return failed("no range can be asked for");
  CURL* transfer = transfer_.get();
  RangeBody body{transfer, first, last, file_size_, &validator_, {}, 0, {}, false, 0};
  body.file.reset(std::fopen(local_path, "wb"));
  if (!body.file)
    return failed(std::string("cannot write ") + local_path);
  StallWatch watch(options_.timeouts.stall);
  watch.count_as_part(fetched_);
  TransferRequest request{url_.c_str(), &write_range, &body, &watch, &proxy_, {}, {}};
  request.range = std::to_string(first) + "-" + std::to_string(last);
  request.if_range = validator_;
  TransferHold hold;
  if (!set_up_transfer(transfer, request, options_, hold))
    return failed("cannot set up the transfer");
  const CURLcode result = curl_easy_perform(transfer);
  // What the hold keeps goes with this call; the handle must not keep
  // pointing at it.
  curl_easy_setopt(transfer, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(transfer, CURLOPT_ERRORBUFFER, nullptr);
  long status = 0;
  curl_easy_getinfo(transfer, CURLINFO_RESPONSE_CODE, &status);
  RangeAnswer answer;
  answer.status = status;
  answer.retry_after_seconds = retry_after_seconds(transfer);
  answer.bytes_received = body.written;
  const bool closed = util::close_checked(std::move(body.file));
  if (!hold.certificate.why.empty())
    return failed(hold.certificate.why);
  // The server has not answered at all: not an error answer to a range,
  // which the plain GET might still get past.
  if (std::optional<std::string> refusal = proxy_refusal(transfer))
    return failed(std::move(*refusal));
  // An answer without a body (a 416, say) is judged by its head as well.
  if (body.not_ranged.empty() && body.written == 0 && status != 0 &&
      (status < 400 || status == 416)) {
    body.not_ranged = answer_mismatch(body);
  }
  if (!body.not_ranged.empty()) {
    answer.end = RangeAnswer::End::kNotRanged;
    answer.failure = body.not_ranged;
    return answer;
  }
  if (body.write_failed || !closed)
    return failed(std::string("cannot write ") + local_path);
  if (result != CURLE_OK || status != kPartialContentStatus) {
    answer.transient = transient_result(result, status, watch);
    answer.failure =
        status >= 400 ? "HTTP status " + std::to_string(status)
        : watch.gave_up()
            ? "no data arrived for " + std::to_string(watch.limit().count()) + " ms"
            : without_secrets(proxy_, hold.error_text[0] != '\0' ? hold.error_text
                                                                 : curl_easy_strerror(result));
    return answer;
  }
  if (body.written != last - first + 1) {
    answer.end = RangeAnswer::End::kNotRanged;
    answer.failure = "the server sent less than the range";
    return answer;
  }
  if (!validator_)
    validator_ = validator_of(transfer);
  fetched_ += body.written;
  answer.end = RangeAnswer::End::kRange;
  return answer;
}

}  // namespace launcher
