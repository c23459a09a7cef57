// The sequence's long steps, a download and an unpacking, each judged the same
// way wherever it is taken and run under the busy indicator.
//
// Contract: both run with the working folder current and with the run's
// `options` (run_options.h): its retries, time-outs and free-space query.
// Neither shows anything besides the indicator, which has gone when they
// return; the step that called them shows its own message.
//
// fetch_fresh() downloads the server file `server_name` (from `source`)
// into `local_name`, with the indicator showing `caption` meanwhile (no
// indicator when it is null), and is true only when the step may go on with
// the local file: it is there afterwards (file_exists) and it is this
// download's. What an earlier copy of the file does is the step's choice:
// - EarlierCopy::kRemove: it is removed first (whether that worked is not
//   looked at); whatever file is there afterwards counts, whatever the
//   download reported.
// - EarlierCopy::kKeep: it stays, and a failed download leaves it as it was;
//   so the download must also have reported success.
// When the source verifies, the download is held to its manifest line
// (body_checks.h) and must have reported success whatever the choice; a file
// the manifest does not list is not asked for, and the step fails with
// nothing changed. A transient failure is tried again (download_retries.h).
//
// unpack() extracts the archive (extract_archive) under the indicator with the
// caption "Extracting..."; true when it was unpacked whole. install() is the
// same for the package archive, installed through the staging folder
// (package_install.h); true when it is installed whole.
//
// A download given a `stream` runs each attempt with the stream's check
// (streamed_stage.h), around the manifest line's where there is one, so the
// archive is staged while it arrives. install() given that stream then waits
// for its staging under the indicator, the count going on from the entries
// staged so far, and installs what it staged once that holds against the
// complete archive (settle_stage.h); otherwise it unpacks the complete file
// as without a stream, the free space checked first as below.
//
// Both tell the indicator how far they are (step_progress.h): a download in
// bytes out of its manifest line's size or else the size its answer declares,
// unpacking in entries out of the archive's count.
//
// Both first make sure that what comes fits in the working folder's volume
// (free_space.h): a download the size that its manifest line gives, less
// what a part kept from an earlier attempt holds (download.h), before it is
// asked for, and the size its answer declares, before a byte is written;
// an archive its unpacked size (archive_size.h), before anything is unpacked.
// What does not fit fails the step with the shortage in its result, with the
// local file and everything unpacked from earlier left as they were.
#ifndef BRINDEL_LAUNCHER_LONG_STEPS_H_
#define BRINDEL_LAUNCHER_LONG_STEPS_H_

#include <optional>
#include <string>

#include "file_source.h"
#include "free_space.h"
#include "run_options.h"
#include "streamed_stage.h"
#include "user_interface.h"

namespace launcher {

enum class EarlierCopy { kRemove, kKeep };

struct Fetch {
  const char* server_name;
  const char* local_name;
  EarlierCopy earlier;
  const char* caption;              // null: the download is short and shows nothing
  StreamedStage* stream = nullptr;  // unpacks the archive while it arrives
};

// True, as a condition, when the step may go on.
struct StepResult {
  bool done = false;
  std::optional<DiskShortage> shortage;  // why it failed, when that was the disk
  explicit operator bool() const { return done; }
};

// The message for a failed step: the shortage's, or else `otherwise`.
std::string failure_message(const StepResult& result, const char* otherwise);

StepResult fetch_fresh(UserInterface& ui, const FileSource& source, const Fetch& fetch,
                       const RunOptions& options);

// What unpacking the archive would lack; nothing when it fits or its size
// cannot be read.
std::optional<DiskShortage> unpacking_shortage(const char* archive_path, const RunOptions& options);

StepResult unpack(UserInterface& ui, const char* archive_path, const RunOptions& options);
StepResult install(UserInterface& ui, const char* archive_path, const RunOptions& options,
                   StreamedStage* stream = nullptr);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_LONG_STEPS_H_
