/*
 * Reads the path and the two range headers out of a request's text, then derives the outgoing
 * reply from the stored one. The header values stay raw text until reply_for() parses them, so a
 * malformed Range is no parse failure but leads to the stored reply unchanged. No state is kept,
 * and a partial answer is built on a copy.
 */
#include "http_test_server_ranges.h"

#include <cctype>
#include <cstddef>
#include <string_view>

namespace test_support {
namespace {

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  // A value of nothing but blanks must return here, as substr() throws when given npos as its
  // start.
  if (first == std::string::npos)
    return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string header_of(const Reply& reply, const std::string& name) {
  for (const auto& [key, value] : reply.headers) {
    if (lower(key) == lower(name))
      return value;
  }
  return {};
}

// Reads the digits at `at`; false when there are none.
bool read_number(const std::string& text, std::size_t& at, std::size_t& number) {
  const std::size_t start = at;
  number = 0;
  for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) != 0; ++at)
    number = number * 10 + static_cast<std::size_t>(text[at] - '0');
  // Fifteen digits at most, which fit a 64-bit size_t. A longer run may wrap while it is read, but
  // is then refused.
  return at > start && at - start < 16;
}

// An entity tag is compared with the ETag, strongly (a weak one never
// matches); anything else is a date, compared with Last-Modified.
bool if_range_matches(const Reply& reply, const std::string& asked) {
  // front() needs a non-empty `asked`, which reply_for() checks before it calls. A weak tag enters
  // this branch only to fail its first test, so it is never compared as a date.
  if (asked.front() == '"' || asked.rfind("W/", 0) == 0)
    return asked.front() == '"' && asked == header_of(reply, "ETag");
  return asked == header_of(reply, "Last-Modified");
}

struct ByteRange {
  std::size_t first = 0;
  std::optional<std::size_t> last;
};

// "bytes=N-" or "bytes=N-M" with N <= M; nothing for every other form.
std::optional<ByteRange> parse_range(const std::string& text) {
  constexpr std::string_view kUnit = "bytes=";
  if (text.compare(0, kUnit.size(), kUnit) != 0)
    return std::nullopt;
  std::size_t at = kUnit.size();
  ByteRange range;
  if (!read_number(text, at, range.first) || at >= text.size() || text[at] != '-')
    return std::nullopt;
  ++at;
  if (at == text.size())
    return range;
  std::size_t last = 0;
  // Text after the second number refuses the range, so a list such as "bytes=0-1,4-5" gets the
  // whole body.
  if (!read_number(text, at, last) || at != text.size() || last < range.first)
    return std::nullopt;
  range.last = last;
  return range;
}

}  // namespace

std::optional<RequestHead> parse_request_head(const std::string& text) {
  const std::size_t line_end = text.find("\r\n");
  const std::size_t start = text.find(' ');
  const std::size_t end = text.find(' ', start + 1);
  // Both spaces must lie in the first line: in "GET /f\r\nHost: x" the second one found is after
  // "Host:", beyond line_end, so the head is refused.
  if (line_end == std::string::npos || start == std::string::npos || end == std::string::npos ||
      end > line_end) {
    return std::nullopt;
  }
  RequestHead head;
  head.path = text.substr(start + 1, end - start - 1);
  for (std::size_t at = line_end + 2; at < text.size();) {
    const std::size_t next = text.find("\r\n", at);
    // On a last line without CRLF, `next` is npos and substr() stops at the end of the text.
    const std::string line = text.substr(at, next - at);
    at = next == std::string::npos ? text.size() : next + 2;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos)
      continue;
    const std::string name = lower(line.substr(0, colon));
    if (name == "range")
      head.range = trimmed(line.substr(colon + 1));
    else if (name == "if-range")
      head.if_range = trimmed(line.substr(colon + 1));
  }
  return head;
}

Reply reply_for(const Reply& reply, const RequestHead& request) {
  const std::optional<ByteRange> range = parse_range(request.range);
  if (!reply.ranges || reply.status != 200 || !range)
    return reply;
  if (!request.if_range.empty() && !if_range_matches(reply, request.if_range))
    return reply;
  const std::size_t size = reply.body.size();
  Reply partial = reply;
  // An empty body ends here for every range, so size - 1 below cannot wrap.
  if (range->first >= size) {
    partial.status = 416;
    partial.body.clear();
    partial.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
    return partial;
  }
  // With ten bytes, "bytes=6-" and "bytes=6-50" both end at 9 and give 9 - 6 + 1 = 4 bytes.
  const std::size_t last = range->last && *range->last < size ? *range->last : size - 1;
  partial.status = 206;
  partial.body = reply.body.substr(range->first, last - range->first + 1);
  partial.headers.emplace_back("Content-Range", "bytes " + std::to_string(range->first) + "-" +
                                                    std::to_string(last) + "/" +
                                                    std::to_string(size));
  return partial;
}

}  // namespace test_support
