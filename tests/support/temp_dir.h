// Temporary folders for tests.
//
// Contract: a TempDir is a new, empty folder of its own under the system's
// temporary folder, made when it is constructed (std::runtime_error if it
// cannot be) and removed with everything in it when it is destroyed. Its path
// is absolute and free of symbolic links, so it compares equal to what a
// process started in it sees as its working folder.
#ifndef BRINDEL_TESTS_SUPPORT_TEMP_DIR_H_
#define BRINDEL_TESTS_SUPPORT_TEMP_DIR_H_

#include <filesystem>

namespace test_support {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace test_support

#endif  // BRINDEL_TESTS_SUPPORT_TEMP_DIR_H_
