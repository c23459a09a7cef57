// What the launcher reads of an HTTP answer's headers to go on with a file
// or ask for part of it: the file's validator and the range an answer holds.
//
// Contract: header_value() gives the value of the last answer's header
// `name` (any case), as libcurl keeps it; nothing when there is none.
// validator_of() gives what names this version of the answer's file for an
// If-Range: its strong ETag (a quoted one; a weak "W/" tag may not guard a
// range), or else its Last-Modified date, exactly as the server wrote it;
// nothing when neither is there or the value is not plain (visible ASCII
// with inner spaces only, at most kLongestValidator bytes), as no such text
// may go into a request's header line. parse_content_range() reads
// "bytes FIRST-LAST/TOTAL" with plain decimals (parse_decimal) and
// FIRST <= LAST < TOTAL; nothing for any other text.
// is_transient_status() and is_transient_transport_error() tell the answers
// and failures that another attempt may not meet: the HTTP status 408, 429,
// 500, 502, 503 or 504; no connection, a name (the server's or the proxy's)
// that does not resolve, a connection reset or cut off, a time-out.
// proxy_refusal() tells, in words for the support log, that a proxy asked for
// a logon and let the request through with none it was offered (HTTP 407, to
// the request itself or to the tunnel of a secure URL), naming the schemes it
// asks for as its Proxy-Authenticate headers name them; nothing where no
// proxy refused. The server itself has then not
// answered at all.
#ifndef BRINDEL_LAUNCHER_HTTP_ANSWER_H_
#define BRINDEL_LAUNCHER_HTTP_ANSWER_H_

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace launcher {

constexpr std::size_t kLongestValidator = 512;

std::optional<std::string> header_value(CURL* transfer, const char* name);

bool is_strong_etag(const std::string& text);
bool is_plain_validator(const std::string& text);
std::optional<std::string> validator_of(CURL* transfer);

struct ContentRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  std::uint64_t total = 0;
};

std::optional<ContentRange> parse_content_range(const std::string& text);

bool is_transient_status(long status);
// The seconds the answer's Retry-After asks to wait; -1 when it asks nothing.
long retry_after_seconds(CURL* transfer);
bool is_transient_transport_error(CURLcode result);

constexpr long kProxyLogonStatus = 407;

std::optional<std::string> proxy_refusal(CURL* transfer);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_HTTP_ANSWER_H_
