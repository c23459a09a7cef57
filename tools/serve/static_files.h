// Maps a request path to a file inside one served folder.
//
// Contract: resolve_request_path returns the canonical path of a regular file
// that lies inside `root` (itself canonical), or nothing. It refuses, without
// touching the file system, any path that does not start with "/", has an
// empty, "." or ".." component, or holds a backslash or a NUL; and it refuses
// any file whose canonical path leaves `root` (a symbolic link pointing out),
// so nothing outside the folder is ever served.
#ifndef BRINDEL_TOOLS_SERVE_STATIC_FILES_H_
#define BRINDEL_TOOLS_SERVE_STATIC_FILES_H_

#include <filesystem>
#include <optional>
#include <string>

namespace serve {

std::optional<std::filesystem::path> resolve_request_path(const std::filesystem::path& root,
                                                          const std::string& request_path);

// The text with every byte outside printable ASCII shown as '?', so that a
// request path cannot put control characters into the log.
std::string printable(const std::string& text);

}  // namespace serve

#endif  // BRINDEL_TOOLS_SERVE_STATIC_FILES_H_
