// A download's part read from the disk while the download still writes it.
//
// Contract: the downloading thread tells how far the file goes (offered():
// the count of its bytes taken so far, each written to the part at once
// after) and then how it ended: complete() when the part holds every byte
// offered and no more will come, abandon() when it will never be complete.
// read(), on one other thread, hands out the part's bytes in order from the
// first, each once: it waits at the end of what the part holds until more is
// written or the end is told, gives 0 once every byte of a complete part has
// been read, and -1 once the part is abandoned or cannot be read. It reads
// only bytes that were offered, so whatever the part held before the
// download truncated it is never read. The part is opened by the first
// offer, on the downloading thread, so that the part is there to be opened
// even when the whole download is over before the reader first looks;
// reading goes on through a rename or a removal of the part
// (platform/followed_file.h).
#ifndef BRINDEL_LAUNCHER_GROWING_PART_H_
#define BRINDEL_LAUNCHER_GROWING_PART_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/followed_file.h"

namespace launcher {

class GrowingPart {
 public:
  // `expected_size`: the whole file's, where it is known (else 0).
  explicit GrowingPart(std::string part_path, std::uint64_t expected_size = 0)
      : path_(std::move(part_path)), expected_(expected_size) {}

  // The downloading thread's. expect() gives the whole file's size once an
  // answer declares it.
  void expect(std::uint64_t size);
  void offered(std::uint64_t total);
  void complete();
  void abandon();

  // The reading thread's. done_reading() closes the part early.
  long long read(void* data, std::size_t size);
  void done_reading();

  // Any thread's: what is still to come of the expected size (0 when that is
  // not known).
  std::uint64_t still_to_come();

 private:
  enum class End { kNone, kComplete, kAbandoned };

  // How far the reader may read, and how it stands, once that is beyond
  // `position_` (and beyond `short_at`, where a read came up short) or the
  // end is told.
  struct Readable {
    std::uint64_t limit;
    End end;
    platform::FollowedFile* file;
  };
  Readable wait_for_more(std::uint64_t short_at);

  const std::string path_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t expected_;     // guarded by mutex_
  std::uint64_t offered_ = 0;  // guarded by mutex_
  // Guarded by mutex_: the count offered before the last offer, the bytes
  // surely handed to the part (the last piece may still be on its way).
  std::uint64_t handed_ = 0;
  End end_ = End::kNone;  // guarded by mutex_
  // Guarded by mutex_; opened once, by the first offer. Reading through it
  // needs no lock: each read names its own offset.
  std::unique_ptr<platform::FollowedFile> file_;
  bool opened_ = false;

  // The reader's alone.
  std::uint64_t position_ = 0;
};

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_GROWING_PART_H_
