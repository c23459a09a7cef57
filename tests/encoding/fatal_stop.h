// What a fatal stop leaves on standard error, as a regular expression for
// EXPECT_EXIT: the diagnostic lines verbatim, then the PANIC line naming the
// source file, and nothing else (a sanitizer report would not match).
#ifndef BRINDEL_TESTS_ENCODING_FATAL_STOP_H_
#define BRINDEL_TESTS_ENCODING_FATAL_STOP_H_

#include <string>

#include "util/panic.h"

namespace encoding_test {

inline std::string escape_regex(const std::string& text) {
  static const std::string kSpecial = "\\^$.|?*+()[]{}";
  std::string escaped;
  for (const char byte : text) {
    if (kSpecial.find(byte) != std::string::npos) {
      escaped += '\\';
    }
    escaped += byte;
  }
  return escaped;
}

// GoogleTest matches death-test output with POSIX regular expressions on
// Linux, but with simple ones of its own on Windows, which have no brackets.
#ifdef _WIN32
inline const char* const kLineNumberPattern = "\\d+";
#else
inline const char* const kLineNumberPattern = "[0-9]+";
#endif

inline std::string fatal_stop(const std::string& lines, const std::string& source_file) {
  return "^" + escape_regex(lines) + "PANIC: " + escape_regex(source_file) + "\\(" +
         kLineNumberPattern + "\\)\n$";
}

inline const char* const kEncodingSource = "src/utils/util/encoding.cc";
inline const char* const kParameterSource = "src/utils/Velkor/Parameter.cc";

}  // namespace encoding_test

#endif  // BRINDEL_TESTS_ENCODING_FATAL_STOP_H_
