/*
 * Supplies the addresses of the server folder and its mirrors, from the environment or the build,
 * and joins file names to them. Both kinds of address pass through without_trailing_slash, which
 * lets server_file_url add its own slash without looking.
 */
#include "settings.h"

#include <cstdlib>

#ifndef BRINDEL_SERVER_BASE_URL
#error "BRINDEL_SERVER_BASE_URL must come from the build (the cache variable SERVER_BASE_URL)"
#endif
#ifndef BRINDEL_MIRRORS
#error "BRINDEL_MIRRORS must come from the build (the cache variable BRINDEL_MIRRORS)"
#endif

namespace launcher {

namespace {

std::string without_trailing_slash(std::string url) {
  // The emptiness test comes first because back() on an empty string is undefined.
  if (!url.empty() && url.back() == '/')
    url.pop_back();
  return url;
}

}  // namespace

std::string server_base_url() {
  const char* from_environment = std::getenv("SERVER_BASE_URL");
  if (from_environment != nullptr && *from_environment != '\0') {
    return without_trailing_slash(from_environment);
  }
  return without_trailing_slash(BRINDEL_SERVER_BASE_URL);
}

std::vector<std::string> server_mirror_urls() {
  std::vector<std::string> mirrors;
  const std::string built_in = BRINDEL_MIRRORS;
  // Empty pieces are skipped: "a||b/" gives "a" and "b". The last piece sets start past the size,
  // which ends the loop.
  for (std::size_t start = 0; start <= built_in.size();) {
    std::size_t end = built_in.find('|', start);
    if (end == std::string::npos)
      end = built_in.size();
    if (end > start)
      mirrors.push_back(without_trailing_slash(built_in.substr(start, end - start)));
    start = end + 1;
  }
  return mirrors;
}

std::string server_file_url(const std::string& base_url, const char* file_name) {
  return base_url + "/" + file_name;
}

}  // namespace launcher
