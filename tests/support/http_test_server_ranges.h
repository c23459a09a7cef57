// How the HTTP test server answers a request for part of a file.
//
// Contract: a RequestHead is what the server reads of a request: the path of
// its request line, and its Range and If-Range headers (names in any case,
// values without surrounding spaces; empty when absent). reply_for() gives
// the reply that goes out for `request`: `reply` itself, unless it honours
// ranges (Reply::ranges) and the request asks for "bytes=N-" or "bytes=N-M".
// Then an If-Range that is not the reply's validator gets the whole body (an
// entity tag is compared with its ETag header, and a weak one never matches;
// a date with its Last-Modified header), as does a Range of any other form; a first byte N at or
// beyond the end of the body gets 416 with "Content-Range: bytes */SIZE" and no body; and any other
// gets 206 with the bytes from N to M (or to the end) and "Content-Range: bytes N-LAST/SIZE". The
// reply's faults, trickling and cut then apply to the body that goes out.
#ifndef BRINDEL_TESTS_SUPPORT_HTTP_TEST_SERVER_RANGES_H_
#define BRINDEL_TESTS_SUPPORT_HTTP_TEST_SERVER_RANGES_H_

#include <optional>
#include <string>

#include "http_test_server.h"

namespace test_support {

struct RequestHead {
  std::string path;
  std::string range;
  std::string if_range;
};

// The head in `text` (up to and including its blank line); nothing when the
// request line has no path.
std::optional<RequestHead> parse_request_head(const std::string& text);

Reply reply_for(const Reply& reply, const RequestHead& request);

}  // namespace test_support

#endif  // BRINDEL_TESTS_SUPPORT_HTTP_TEST_SERVER_RANGES_H_
