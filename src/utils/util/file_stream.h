// An owned C stream.
//
// Contract: a FileStream holds one stream from fopen, or none, and closes it
// with fclose when it goes; that close forgets fclose's result. Code for which
// the last buffered bytes matter (a file that is renamed into place) closes
// with close_checked() instead, which reports whether they reached the file.
#ifndef BRINDEL_UTILS_UTIL_FILE_STREAM_H_
#define BRINDEL_UTILS_UTIL_FILE_STREAM_H_

#include <cstdio>
#include <memory>

namespace util {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileStream = std::unique_ptr<std::FILE, FileCloser>;

// Closes an open stream; true when every buffered byte was written.
inline bool close_checked(FileStream file) {
  return std::fclose(file.release()) == 0;
}

}  // namespace util

#endif  // BRINDEL_UTILS_UTIL_FILE_STREAM_H_
