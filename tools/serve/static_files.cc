/*
 * Checks a request path twice: first as text, then, once the file system has resolved its links,
 * by comparing the result with the root.
 */
#include "static_files.h"

#include <algorithm>

namespace serve {
namespace {

namespace fs = std::filesystem;

bool safe_components(const std::string& request_path) {
  if (request_path.size() < 2 || request_path[0] != '/' ||
      request_path.find_first_of(std::string("\\\0", 2)) != std::string::npos) {
    return false;
  }
  std::size_t start = 1;
  // With <=, the empty component after a trailing slash is seen too, so "/a/" is refused.
  while (start <= request_path.size()) {
    const std::size_t end = std::min(request_path.find('/', start), request_path.size());
    const std::string component = request_path.substr(start, end - start);
    if (component.empty() || component == "." || component == "..") {
      return false;
    }
    start = end + 1;
  }
  return true;
}

// Compares whole components: with the root /srv/data, the file /srv/data2/x differs at data2 and
// is refused, though its text begins alike.
bool inside(const fs::path& root, const fs::path& file) {
  const auto first_difference =
      std::mismatch(root.begin(), root.end(), file.begin(), file.end()).first;
  return first_difference == root.end();
}

}  // namespace

std::optional<fs::path> resolve_request_path(const fs::path& root,
                                             const std::string& request_path) {
  if (!safe_components(request_path)) {
    return std::nullopt;
  }
  std::error_code error;
  // The leading slash is dropped because joining an absolute path would replace root.
  const fs::path file = fs::canonical(root / fs::path(request_path.substr(1)), error);
  if (error || !inside(root, file) || !fs::is_regular_file(file, error)) {
    return std::nullopt;
  }
  return file;
}

std::string printable(const std::string& text) {
  std::string shown = text;
  for (char& c : shown) {
    if (c < 0x20 || c > 0x7e) {
      c = '?';
    }
  }
  return shown;
}

}  // namespace serve
