// A folder of the check's own for the files it downloads, gone with it.
//
// Contract: the constructor makes a new, empty folder under the system's
// temporary folder (mkdtemp) and throws publish::PublishError when it
// cannot; the destructor removes it with everything in it, whatever the
// check left there, and reports nothing.
#ifndef BRINDEL_TOOLS_CHECK_SCRATCH_FOLDER_H_
#define BRINDEL_TOOLS_CHECK_SCRATCH_FOLDER_H_

#include <filesystem>

namespace check {

class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace check

#endif  // BRINDEL_TOOLS_CHECK_SCRATCH_FOLDER_H_
