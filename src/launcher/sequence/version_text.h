// Reading the two kinds of version file.
//
// Contract: both functions read the whole file with read_file(), so a missing
// or unreadable file is a fatal stop; callers test for it first.
// - launcher_version_number(): the decimal number the file begins with
//   (leading white space skipped, an optional sign); 0 when it begins with
//   anything else; numbers beyond the range of int are clamped to it.
// - package_version_text(): the file's first line, up to the first line feed
//   or the end of the text, without one carriage return right before that
//   point, so a file saved with Windows line ends reads like one without.
#ifndef BRINDEL_LAUNCHER_VERSION_TEXT_H_
#define BRINDEL_LAUNCHER_VERSION_TEXT_H_

#include <string>

namespace launcher {

int launcher_version_number(const char* path);

std::string package_version_text(const char* path);

// The package version that a version file's whole `text` gives, read as
// package_version_text() reads the file.
std::string package_version_line(const std::string& text);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_VERSION_TEXT_H_
