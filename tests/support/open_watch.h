// Which files a stretch of a test opened, for the tests that must show a
// file was not read. Permissions cannot show that where the tests run as
// root, so the kernel is asked instead (inotify, Linux only).
//
// Contract: an OpenWatch watches each of `files` (which must exist) from its
// construction (std::runtime_error if it cannot) to its destruction; opened()
// gives, among them, each one opened by anything since the watch began or
// since the last call, by its path as given. A file renamed over a watched
// one is not watched.
#ifndef BRINDEL_TESTS_SUPPORT_OPEN_WATCH_H_
#define BRINDEL_TESTS_SUPPORT_OPEN_WATCH_H_

#include <filesystem>
#include <map>
#include <set>
#include <vector>

namespace test_support {

class OpenWatch {
 public:
  explicit OpenWatch(const std::vector<std::filesystem::path>& files);
  ~OpenWatch();
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;

  std::set<std::filesystem::path> opened();

 private:
  int descriptor_;
  std::map<int, std::filesystem::path> watched_;
};

}  // namespace test_support

#endif  // BRINDEL_TESTS_SUPPORT_OPEN_WATCH_H_
