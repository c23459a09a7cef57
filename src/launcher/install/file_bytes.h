// The package archive's bytes from a file on the disk that holds them all
// already: the complete archive, or the span of it that one Range request
// fetched.
//
// Contract: a FileBytes (archive_bytes.h) opens the file at `path`, which
// holds the archive's bytes from offset `first` on (0 for the complete
// archive, span.first for a span, range_plan.h) up to the file's size when
// it is opened; it never waits. Bytes before `first` or beyond the file's
// end are kOutside; a file that cannot be opened, or a read that fails or
// comes up short, is kUnreadable. The file must not change while it is read.
#ifndef BRINDEL_LAUNCHER_FILE_BYTES_H_
#define BRINDEL_LAUNCHER_FILE_BYTES_H_

#include <cstdint>

#include "archive_bytes.h"
#include "platform/followed_file.h"

namespace launcher {

class FileBytes final : public ArchiveBytes {
 public:
  explicit FileBytes(const char* path, std::uint64_t first = 0);

  bool is_open() const { return opened_; }

  Got wait_for(std::uint64_t end, const std::atomic<bool>& stop) override;
  Got read(std::uint64_t offset, void* data, std::size_t size,
           const std::atomic<bool>& stop) override;
  void wake() override {}

 private:
  platform::FollowedFile file_;
  const std::uint64_t first_;
  std::uint64_t size_ = 0;
  bool opened_ = false;
};

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_FILE_BYTES_H_
