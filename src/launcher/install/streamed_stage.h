// Unpacking the package archive into the staging folder while it is still
// downloading, so that on a slow line the unpacking is done by the time the
// last byte arrives.
//
// Contract: a StreamedStage is made, with the working folder current, before
// the package download, for the download's local path, and lives until the
// installation is over; the staging folder (kStagingFolder) is discarded when
// it goes. Each attempt of the download runs with the check that check_for()
// gives (body_check.h): it hands every piece to `inner` first (when there is
// one) and offers it to a GrowingPart of "<path>.part". A thread of the stage
// stages the index's entries from that part as it grows (stage_indexed,
// entry_staging.h: on every processor the process may use, each entry as
// soon as its bytes are there) into the staging folder, made afresh for each
// attempt: check_for() first abandons the attempt before it and joins its
// thread, whose workers stop at once. Nothing staged is used by this class:
// the part is complete for the reader only when the check's approve() has
// had `inner` approve the whole file and the part on disk is exactly the
// bytes offered; a check that goes unapproved abandons it, and so does an
// empty body, which no archive is.
// Every entry is held to its line of `index` as it is read (entry_unpack.h):
// the first that differs ends the staging, and from then on the attempt's
// check refuses the body, so that the download ends as well; refusal() says
// what differed, or what stopped a worker that threw. A part cut short is
// the transfer's failure, not a refusal. A thread that fails for any other
// cause ends its staging, never the program. Before the first byte is
// staged (once the first bytes have arrived, and with them the answer's
// size) the thread makes sure that everything the index unpacks to and the
// rest of the download (the size the answer declares, or else
// `expected_size`, less what arrived) fit on the volume, as its copy of
// `free_space` tells it (free_space.h); a staging that fails for any reason
// discards the staging folder at once, so that the space is the download's
// again (staging_folder.h).
// finish() waits for the last attempt's thread and gives what it staged when
// it staged the whole archive, every entry held to the index and the central
// directory following the last; else nothing. While it waits, `tick` is
// called every few milliseconds with staged_entries(), the entries staged so
// far (readable from any thread). The index must outlive the stage.
#ifndef BRINDEL_LAUNCHER_STREAMED_STAGE_H_
#define BRINDEL_LAUNCHER_STREAMED_STAGE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "body_check.h"
#include "free_space.h"
#include "package_index.h"
#include "staged_entry.h"

namespace launcher {

class StreamedStage {
 public:
  StreamedStage(std::string local_path, std::uint64_t expected_size, FreeSpaceQuery free_space,
                const PackageIndex& index);
  ~StreamedStage();
  StreamedStage(const StreamedStage&) = delete;
  StreamedStage& operator=(const StreamedStage&) = delete;

  std::unique_ptr<BodyCheck> check_for(std::unique_ptr<BodyCheck> inner);

  std::optional<Staged> finish(const std::function<void(std::uint64_t staged)>& tick);

  std::uint64_t staged_entries() const;

  // What the last attempt found differing from the index, or what stopped
  // its thread; nothing when neither happened.
  std::optional<std::string> refusal() const;

  struct Attempt;

 private:
  const std::string part_path_;
  const std::uint64_t expected_size_;
  const FreeSpaceQuery free_space_;  // the attempts' threads ask it; it outlives them
  const PackageIndex& index_;
  std::unique_ptr<Attempt> attempt_;
};

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_STREAMED_STAGE_H_
