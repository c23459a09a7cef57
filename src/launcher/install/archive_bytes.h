// Where the staging of indexed entries takes the package archive's bytes
// from: a complete file, a download still growing, or a span of the archive
// fetched on its own.
//
// Contract: an ArchiveBytes hands out the archive's bytes by their offset in
// the archive, to any number of threads at once. wait_for() blocks until the
// bytes before `end` can be read, or it is clear that they never will be, or
// `stop` is set (it looks at `stop` whenever it is woken: wake() wakes every
// wait under way, so a caller sets `stop` and then wakes). read() gives
// exactly `size` bytes from `offset`, waiting as wait_for() does where they
// are still to come. Each says kThere when the bytes are (or were read);
// kOutside when they lie outside what the source will ever hold (beyond the
// archive's end, or outside the span), which the bytes themselves decide;
// kUnreadable when they cannot be had for another cause (the download was
// abandoned, a read failed); kStopped when `stop` was set first.
#ifndef BRINDEL_LAUNCHER_ARCHIVE_BYTES_H_
#define BRINDEL_LAUNCHER_ARCHIVE_BYTES_H_

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace launcher {

class ArchiveBytes {
 public:
  enum class Got { kThere, kOutside, kUnreadable, kStopped };

  ArchiveBytes() = default;
  virtual ~ArchiveBytes() = default;
  ArchiveBytes(const ArchiveBytes&) = delete;
  ArchiveBytes& operator=(const ArchiveBytes&) = delete;

  virtual Got wait_for(std::uint64_t end, const std::atomic<bool>& stop) = 0;
  virtual Got read(std::uint64_t offset, void* data, std::size_t size,
                   const std::atomic<bool>& stop) = 0;
  virtual void wake() = 0;
};

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_ARCHIVE_BYTES_H_
