// Removing a file that is no longer needed while the run goes on.
//
// Contract: a BackgroundRemoval removes the file at `path` on a thread of its
// own, which it joins when it goes, so the file is gone (or could not be
// removed, which is no fault: it only takes room) once the object is.
// Why: freeing the blocks of a large file, the archive of an earlier
// version, takes the file system tens of milliseconds, which the run's other
// work need not wait for.
#ifndef BRINDEL_LAUNCHER_SEQUENCE_BACKGROUND_REMOVAL_H_
#define BRINDEL_LAUNCHER_SEQUENCE_BACKGROUND_REMOVAL_H_

#include <string>
#include <thread>

namespace launcher {

class BackgroundRemoval {
 public:
  explicit BackgroundRemoval(std::string path);
  ~BackgroundRemoval();
  BackgroundRemoval(const BackgroundRemoval&) = delete;
  BackgroundRemoval& operator=(const BackgroundRemoval&) = delete;

 private:
  std::thread thread_;
};

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_SEQUENCE_BACKGROUND_REMOVAL_H_
