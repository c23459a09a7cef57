// A URL taken apart by libcurl's own parser, so that what the launcher reads
// of an address (its scheme, host, port) is what libcurl will connect to.
//
// Contract: url_parts() parses `url` with `flags` (curl_url_set) and holds
// the result; nothing when libcurl cannot read it. url_part() gives one part
// of it (curl_url_get with `flags`), nothing when the URL has none.
#ifndef BRINDEL_LAUNCHER_URL_PARTS_H_
#define BRINDEL_LAUNCHER_URL_PARTS_H_

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>

namespace launcher {

struct UrlPartsFree {
  void operator()(CURLU* parts) const { curl_url_cleanup(parts); }
};
using UrlParts = std::unique_ptr<CURLU, UrlPartsFree>;

std::optional<UrlParts> url_parts(const std::string& url, unsigned int flags = 0);

std::optional<std::string> url_part(const UrlParts& parts, CURLUPart part, unsigned int flags = 0);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_URL_PARTS_H_
