/*
 * Builds a served file's address; a base ending in "/" would give two slashes.
 */
#include "check_setup.h"

namespace check {

std::string file_url(const std::string& base, const char* file) {
  return base + "/" + file;
}

}  // namespace check
