/*
 * Wraps libcurl's URL handle and the strings it returns in owners that free them, and turns a
 * libcurl failure into an empty optional.
 */
#include "url_parts.h"

namespace launcher {

namespace {

struct CurlTextFree {
  void operator()(char* text) const { curl_free(text); }
};
using CurlText = std::unique_ptr<char, CurlTextFree>;

}  // namespace

std::optional<UrlParts> url_parts(const std::string& url, unsigned int flags) {
  UrlParts parts(curl_url());
  if (!parts || curl_url_set(parts.get(), CURLUPART_URL, url.c_str(), flags) != CURLUE_OK)
    return std::nullopt;
  return parts;
}

std::optional<std::string> url_part(const UrlParts& parts, CURLUPart part, unsigned int flags) {
  char* text = nullptr;
  if (curl_url_get(parts.get(), part, &text, flags) != CURLUE_OK || text == nullptr)
    return std::nullopt;
  // Owned before the copy, so the text is freed even if std::string throws.
  const CurlText owned(text);
  return std::string(owned.get());
}

}  // namespace launcher
