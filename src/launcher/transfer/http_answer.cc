#include "http_answer.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "decimal_text.h"

namespace launcher {

std::optional<std::string> header_value(CURL* transfer, const char* name) {
  curl_header* header = nullptr;
  if (curl_easy_header(transfer, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK ||
      header == nullptr || header->value == nullptr) {
    return std::nullopt;
  }
  // Copied because libcurl may reuse the header's storage at the next curl_easy_header() call,
  // which validator_of() can make right after this one.
  return std::string(header->value);
}

bool is_plain_validator(const std::string& text) {
  if (text.empty() || text.size() > kLongestValidator || text.front() == ' ' ||
      text.back() == ' ') {
    return false;
  }
  for (const char c : text) {
    // Bytes from 0x80 up fail whether char is signed (below ' ') or unsigned (above '~').
    if (c < ' ' || c > '~')
      return false;
  }
  return true;
}

bool is_strong_etag(const std::string& text) {
  return text.size() >= 2 && text.front() == '"' && text.back() == '"';
}

std::optional<std::string> validator_of(CURL* transfer) {
  std::optional<std::string> validator = header_value(transfer, "ETag");
  if (!validator || !is_strong_etag(*validator))
    validator = header_value(transfer, "Last-Modified");
  // A quoted ETag that is not plain ends here with nothing; Last-Modified is not tried then.
  if (!validator || !is_plain_validator(*validator))
    return std::nullopt;
  return validator;
}

std::optional<ContentRange> parse_content_range(const std::string& text) {
  constexpr std::string_view kUnit = "bytes ";
  const std::string_view whole(text);
  if (whole.substr(0, kUnit.size()) != kUnit)
    return std::nullopt;
  const std::string_view rest = whole.substr(kUnit.size());
  const std::size_t dash = rest.find('-');
  const std::size_t slash = rest.find('/');
  // For "bytes 0-99/1000", `rest` is "0-99/1000", dash is 1 and slash 4, so the last position is
  // the 2 characters from index 2. A slash before the dash would make that length wrap round.
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash)
    return std::nullopt;
  const std::optional<std::uint64_t> first = parse_decimal(rest.substr(0, dash), INT64_MAX);
  const std::optional<std::uint64_t> last =
      parse_decimal(rest.substr(dash + 1, slash - dash - 1), INT64_MAX);
  const std::optional<std::uint64_t> total = parse_decimal(rest.substr(slash + 1), INT64_MAX);
  if (!first || !last || !total || *first > *last || *last >= *total)
    return std::nullopt;
  return ContentRange{*first, *last, *total};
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

long retry_after_seconds(CURL* transfer) {
  curl_off_t seconds = 0;
  if (curl_easy_getinfo(transfer, CURLINFO_RETRY_AFTER, &seconds) != CURLE_OK || seconds <= 0)
    return -1;
  return static_cast<long>(seconds);
}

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

namespace {

// A scheme's name as a Proxy-Authenticate header writes it: a token.
bool is_token_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.';
}

// The schemes one answer of the transfer names in its Proxy-Authenticate
// headers, in the proxy's own words (the first word of each); false when the
// transfer made no such request.
bool add_schemes(CURL* transfer, int request, std::vector<std::string>& schemes) {
  constexpr std::size_t kLongestScheme = 32;
  curl_header* header = nullptr;
  CURLHcode found = CURLHE_OK;
  for (std::size_t index = 0;
       (found = curl_easy_header(transfer, "Proxy-Authenticate", index,
                                 CURLH_HEADER | CURLH_CONNECT, request, &header)) == CURLHE_OK;
       ++index) {
    std::string scheme;
    for (const char* c = header->value; *c != '\0' && is_token_character(*c); ++c) scheme += *c;
    if (!scheme.empty() && scheme.size() <= kLongestScheme &&
        std::find(schemes.begin(), schemes.end(), scheme) == schemes.end())
      schemes.push_back(scheme);
  }
  return found != CURLHE_NOREQUEST;
}

// The schemes the proxy asked for in the last of the transfer's answers that
// asked for any: a logon takes several requests, and the one libcurl would
// have sent next, had the logon not failed, has no answer. Read from the
// headers rather than from libcurl, which leaves out the schemes it cannot
// answer on this machine.
std::string schemes_asked(CURL* transfer) {
  constexpr int kMostRequests = 16;
  std::vector<std::string> schemes;
  for (int request = 0; request < kMostRequests; ++request) {
    std::vector<std::string> named;
    if (!add_schemes(transfer, request, named))
      break;
    if (!named.empty())
      schemes = std::move(named);
  }
  std::string names;
  for (const std::string& scheme : schemes) names += (names.empty() ? "" : " or ") + scheme;
  return names.empty() ? "no scheme it names" : names;
}

}  // namespace

std::optional<std::string> proxy_refusal(CURL* transfer) {
  long status = 0;
  long tunnel = 0;
  curl_easy_getinfo(transfer, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(transfer, CURLINFO_HTTP_CONNECTCODE, &tunnel);
  if (status != kProxyLogonStatus && tunnel != kProxyLogonStatus)
    return std::nullopt;
  return "the proxy asked for a logon and accepted none it was offered (HTTP 407), by " +
         schemes_asked(transfer);
}

}  // namespace launcher
