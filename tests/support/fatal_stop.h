// What a fatal stop leaves on standard error, as a regular expression for
// EXPECT_EXIT.
//
// Contract: fatal_stop() matches the diagnostic lines `lines` verbatim, then
// the PANIC line naming `source_file` (a repository path, as util/panic.h
// writes it) at any line, or at `line` where one is given, and nothing else
// (a sanitizer report would not match). The expression is one that
// GoogleTest takes on each platform it runs on: POSIX on Linux, its own
// simple kind on Windows.
#ifndef BRINDEL_TESTS_SUPPORT_FATAL_STOP_H_
#define BRINDEL_TESTS_SUPPORT_FATAL_STOP_H_

#include <string>

namespace test_support {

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

// GoogleTest's simple expressions on Windows have no brackets.
#ifdef _WIN32
inline const char* const kLineNumberPattern = "\\d+";
#else
inline const char* const kLineNumberPattern = "[0-9]+";
#endif

inline std::string fatal_stop_with_line_pattern(const std::string& lines,
                                                const std::string& source_file,
                                                const std::string& line_pattern) {
  return "^" + escape_regex(lines) + "PANIC: " + escape_regex(source_file) + "\\(" + line_pattern +
         "\\)\n$";
}

inline std::string fatal_stop(const std::string& lines, const std::string& source_file) {
  return fatal_stop_with_line_pattern(lines, source_file, kLineNumberPattern);
}

inline std::string fatal_stop(const std::string& lines, const std::string& source_file, int line) {
  return fatal_stop_with_line_pattern(lines, source_file, std::to_string(line));
}

}  // namespace test_support

#endif  // BRINDEL_TESTS_SUPPORT_FATAL_STOP_H_
