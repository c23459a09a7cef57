#include "version_text.h"

#include <climits>
#include <cstdlib>

#include "util/utils.h"

namespace launcher {

int launcher_version_number(const char* path) {
  util::FileBuffer text = read_file(path);
  // strtol rather than atoi: same reading, but defined for any length of digits.
  long number = std::strtol(text.get(), nullptr, 10);
  if (number > INT_MAX)
    return INT_MAX;
  if (number < INT_MIN)
    return INT_MIN;
  return static_cast<int>(number);
}

std::string package_version_text(const char* path) {
  util::FileBuffer text = read_file(path);
  return package_version_line(text.get());
}

std::string package_version_line(const std::string& text) {
  // Up to a NUL byte too, as a text read whole ends there.
  std::string line = text.substr(0, text.find_first_of(std::string("\n\0", 2)));
  if (!line.empty() && line.back() == '\r')
    line.pop_back();
  return line;
}

}  // namespace launcher
