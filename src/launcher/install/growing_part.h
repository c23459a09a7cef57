// A download's part read from the disk while the download still writes it.
//
// Contract: the downloading thread tells how far the file goes (offered():
// the count of its bytes taken so far, each written to the part at once
// after) and then how it ended: complete() when the part holds every byte
// offered and no more will come, abandon() when it will never be complete.
// Any number of other threads read the part as the package archive's bytes
// (archive_bytes.h), by offset: wait_for() waits until the bytes before
// `end` were offered, read() reads them, and where the last of them are
// still in the writer's buffer it waits for the next offer (or the end)
// rather than spin. Bytes beyond a complete part's end are kOutside; once
// the part is abandoned, or cannot be opened, or a complete part holds fewer
// bytes on disk than were offered, every read is kUnreadable. It reads only
// bytes that were offered, so whatever the part held before the download
// truncated it is never read. The part is opened by the first offer, on the
// downloading thread, so that the part is there to be opened even when the
// whole download is over before a reader first looks; reading goes on
// through a rename or a removal of the part (platform/followed_file.h).
// done_reading() closes the part early; it is called once no read is under
// way.
#ifndef BRINDEL_LAUNCHER_GROWING_PART_H_
#define BRINDEL_LAUNCHER_GROWING_PART_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "archive_bytes.h"
#include "platform/followed_file.h"

namespace launcher {

class GrowingPart final : public ArchiveBytes {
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

  // The readers'.
  Got wait_for(std::uint64_t end, const std::atomic<bool>& stop) override;
  Got read(std::uint64_t offset, void* data, std::size_t size,
           const std::atomic<bool>& stop) override;
  void wake() override;
  void done_reading();

  // Any thread's: what is still to come of the expected size (0 when that is
  // not known).
  std::uint64_t still_to_come();

 private:
  enum class End { kNone, kComplete, kAbandoned };

  // How the part stands once the bytes before `end` were offered, or the
  // end is told, or `stop` is set.
  struct Readable {
    Got got;
    std::uint64_t offered;
    bool complete;
    platform::FollowedFile* file;
  };
  Readable wait_until(std::uint64_t end, const std::atomic<bool>& stop);

  const std::string path_;

  std::mutex mutex_;
  std::uint64_t expected_;     // guarded by mutex_
  std::uint64_t offered_ = 0;  // guarded by mutex_
  // Guarded by mutex_: the count offered before the last offer, the bytes
  // surely handed to the part (the last piece may still be on its way).
  std::uint64_t handed_ = 0;
  End end_ = End::kNone;  // guarded by mutex_
  // Guarded by mutex_: the readers that wait, each for the offer that
  // reaches its offset. An offer wakes only those it reaches, so that a
  // download of many small pieces does not wake every reader for each.
  std::multimap<std::uint64_t, std::condition_variable*> awaited_;
  void wake_reached(std::uint64_t offered);  // with mutex_ held
  void wake_all();                           // with mutex_ held
  // Guarded by mutex_; opened once, by the first offer. Reading through it
  // needs no lock: each read names its own offset.
  std::unique_ptr<platform::FollowedFile> file_;
  bool opened_ = false;
};

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_GROWING_PART_H_
