#include "settings.h"

#include <cstdlib>

#ifndef BRINDEL_SERVER_BASE_URL
#error "BRINDEL_SERVER_BASE_URL must come from the build (the cache variable SERVER_BASE_URL)"
#endif

namespace launcher {

namespace {

std::string without_trailing_slash(std::string url) {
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

std::string server_file_url(const std::string& base_url, const char* file_name) {
  return base_url + "/" + file_name;
}

}  // namespace launcher
