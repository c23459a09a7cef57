// A download of the sequence, judged the same way wherever it is taken and
// run under the busy indicator.
//
// Contract: fetch_fresh() runs with the working folder current, with the
// run's `options` (run_options.h: its retries, time-outs and free-space
// query), and shows
// nothing besides the indicator, which has gone when it returns; the step
// that called it shows its own message. It downloads the server file
// `server_name` (from the bases of `source` that bases_for() gives, each in
// turn, file_source.h) into `local_name`, with the indicator showing
// `caption` meanwhile (no indicator when it is null: a small file, whose
// attempts on every base all end within the run's small-file deadline,
// download_timeouts.h), and is true only when
// the step may go on with the local file: it is there afterwards
// (file_exists) and it is this download's. What an earlier copy of the file
// does is the step's choice:
// - EarlierCopy::kRemove: it is removed first (whether that worked is not
//   looked at); whatever file is there afterwards counts, whatever the
//   download reported.
// - EarlierCopy::kKeep: it stays, and a failed download leaves it as it was;
//   so the download must also have reported success.
// When the source verifies, the download is held to its manifest line
// (listed_body.h) and must have reported success whatever the choice; a file
// the manifest does not list is not asked for, and the step fails with
// nothing changed. A transient failure is tried again (download_retries.h).
// fetch_current() is fetch_fresh() for a file whose kept copy in the working
// folder may stand for the server's (the version files): when the source
// verifies and the local file has the size and hash of its line in the
// manifest accepted for this run, the signed manifest already says it is the
// server's current file, and nothing is asked for (the support log says
// so). Otherwise, and always for a launcher that verifies nothing, it is
// fetch_fresh().
// fetch_listed() is the same with the manifest line already looked up
// (listed_line(), file_source.h) and, when `fetch.check` is given, each
// attempt's check made by it from the line's check (or none), so that a step
// can watch the body as it arrives (the package update stages it).
//
// The indicator is told how far the download is (step_progress.h), in bytes
// out of its manifest line's size or else the size its answer declares.
// Before it is asked for, the download must fit in the working folder's
// volume (free_space.h): the size its manifest line gives, less what a part
// kept from an earlier attempt holds (download_resume.h); and the size its
// answer declares, before a byte is written. What does not fit fails the
// step with the shortage in its result, the local file left as it was.
#ifndef BRINDEL_LAUNCHER_FETCH_STEP_H_
#define BRINDEL_LAUNCHER_FETCH_STEP_H_

#include <functional>
#include <memory>

#include "body_check.h"
#include "download_retries.h"
#include "file_source.h"
#include "run_options.h"
#include "step_result.h"
#include "user_interface.h"

namespace launcher {

enum class EarlierCopy { kRemove, kKeep };

// Wraps the check of one attempt (null when nothing checks it) in another.
using WrapCheck = std::function<std::unique_ptr<BodyCheck>(std::unique_ptr<BodyCheck> inner)>;

struct Fetch {
  const char* server_name;
  const char* local_name;
  EarlierCopy earlier;
  const char* caption;  // null: the download is short and shows nothing
  WrapCheck check = {};
};

// What the indicator showing `caption` says while a request waits to be
// tried again (kCaptionRetrying: the caption, the seconds and the count),
// and the caption again once the next try starts.
RetryNotice retry_notice(UserInterface& ui, const char* caption, const RunOptions& options);

StepResult fetch_fresh(UserInterface& ui, const FileSource& source, const Fetch& fetch,
                       const RunOptions& options);

StepResult fetch_current(UserInterface& ui, const FileSource& source, const Fetch& fetch,
                         const RunOptions& options);

StepResult fetch_listed(UserInterface& ui, const FileSource& source, const Fetch& fetch,
                        const ManifestFile* line, const RunOptions& options);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_FETCH_STEP_H_
