// How long a shared cache between the server and the participants (a
// proxy, a CDN) may hand out its copy of an answer without asking the
// server again, judged from the answer's headers as such caches judge it.
//
// Contract: cache_lifetime() goes through the headers in the order of
// HTTP caching (RFC 9111): Cache-Control "no-store", "no-cache" or
// "private" (or, without Cache-Control, "Pragma: no-cache") give 0; else
// "s-maxage=N", else "max-age=N" give N; else "Expires" gives its distance
// after "Date" (after `now` when there is no Date that reads as one), 0 for
// one in the past or that is no date; else a "Last-Modified" gives a tenth
// of its age at Date (at `now`), the heuristic freshness that common caches
// use for an answer that says nothing; else 0. Dates are HTTP dates as
// curl_getdate() reads them. `because` names the header that decided, for
// the operator ("Cache-Control: max-age=86400"). A file whose lifetime is
// above kLongestCacheSeconds (check_status.h) may reach a launcher from a
// cache after a newer publication is on the server.
#ifndef BRINDEL_TOOLS_CHECK_CACHE_LIFETIME_H_
#define BRINDEL_TOOLS_CHECK_CACHE_LIFETIME_H_

#include <cstdint>
#include <optional>
#include <string>

#include "check_status.h"

namespace check {

struct CacheHeaders {
  std::optional<std::string> cache_control;
  std::optional<std::string> pragma;
  std::optional<std::string> expires;
  std::optional<std::string> date;
  std::optional<std::string> last_modified;
};

struct CacheLifetime {
  std::int64_t seconds = 0;
  std::string because;
};

CacheLifetime cache_lifetime(const CacheHeaders& headers, std::int64_t now);

}  // namespace check

#endif  // BRINDEL_TOOLS_CHECK_CACHE_LIFETIME_H_
