/*
 * Judges archive paths by their components, so that "a//b" and "./a/b" count as the same path.
 */
#include "archive_entry_rules.h"

#include <vector>

#include "fixed_names.h"

namespace launcher {

std::vector<std::string> path_components(const std::string& path) {
  std::vector<std::string> components;
  std::string::size_type start = 0;
  // An empty path or a trailing "/" gives one last empty component, which is dropped; after it,
  // start lies beyond the size and the loop ends.
  while (start <= path.size()) {
    std::string::size_type end = path.find('/', start);
    if (end == std::string::npos)
      end = path.size();
    std::string component = path.substr(start, end - start);
    if (!component.empty() && component != ".")
      components.push_back(component);
    start = end + 1;
  }
  return components;
}

bool symlink_target_stays_inside(const std::string& entry_path, const std::string& target) {
  if (target.empty() || target.front() == '/' || target.find('\\') != std::string::npos) {
    return false;
  }
  const std::vector<std::string> location = path_components(entry_path);
  if (location.empty())
    return false;
  for (const std::string& component : location) {
    if (component == "..")
      return false;
  }
  // For a link at "a/b/link" this is 2: the target "../../c" passes, while "../../../c" finds it
  // at 0 and is refused. "../c/../d" fails earlier, at the ".." after "c".
  std::size_t climbable = location.size() - 1;  // folders above the link, up to the root
  bool descending = false;
  for (const std::string& component : path_components(target)) {
    if (component != "..") {
      descending = true;
    } else if (descending || climbable == 0) {
      return false;
    } else {
      --climbable;
    }
  }
  return true;
}

bool is_installed_version_entry(const std::string& entry_path) {
  return path_components(entry_path) == std::vector<std::string>{kPackageFolder, kVersionFileName};
}

}  // namespace launcher
