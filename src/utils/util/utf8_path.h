// File names between the launcher's UTF-8 text and std::filesystem paths.
//
// Contract: utf8_path() makes the path that names the file whose name is the
// UTF-8 `text`; utf8_text() and utf8_generic() give a path's name back in
// UTF-8 (the latter with "/" between its parts). They are each other's
// inverse for every valid UTF-8 name, on every system.
// Why: on Windows a std::filesystem::path made from, or read back as, a plain
// std::string takes it in the C library's narrow character set, not UTF-8,
// so "données.txt" would name another file there and a Greek or CJK name
// could not be read back at all. Every path made from an archive's or an
// index's name goes through here; elsewhere than Windows these change nothing.
#ifndef BRINDEL_UTILS_UTIL_UTF8_PATH_H_
#define BRINDEL_UTILS_UTIL_UTF8_PATH_H_

#include <filesystem>
#include <string>

namespace util {

inline std::filesystem::path utf8_path(const std::string& text) {
  return std::filesystem::u8path(text);
}

inline std::string utf8_text(const std::filesystem::path& path) {
  return path.u8string();
}

inline std::string utf8_generic(const std::filesystem::path& path) {
  return path.generic_u8string();
}

}  // namespace util

#endif  // BRINDEL_UTILS_UTIL_UTF8_PATH_H_
