// Runs a stretch of a test in another current folder.
//
// Contract: a CurrentFolderGuard makes `folder` the process's current folder
// (std::filesystem::filesystem_error if it cannot) and makes the previous one
// current again when it is destroyed. The current folder belongs to the whole
// process, so no other thread may depend on it meanwhile.
#ifndef BRINDEL_TESTS_SUPPORT_CURRENT_FOLDER_GUARD_H_
#define BRINDEL_TESTS_SUPPORT_CURRENT_FOLDER_GUARD_H_

#include <filesystem>
#include <system_error>

namespace test_support {

class CurrentFolderGuard {
 public:
  explicit CurrentFolderGuard(const std::filesystem::path& folder)
      : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~CurrentFolderGuard() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
  }
  CurrentFolderGuard(const CurrentFolderGuard&) = delete;
  CurrentFolderGuard& operator=(const CurrentFolderGuard&) = delete;

 private:
  std::filesystem::path previous_;
};

}  // namespace test_support

#endif  // BRINDEL_TESTS_SUPPORT_CURRENT_FOLDER_GUARD_H_
