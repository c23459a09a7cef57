// Fetching one URL into one local file with a plain HTTP GET.
//
// Contract: download_file() returns true only when the server answered with a
// 2xx status and the whole body is stored under `local_path` (a 2xx answer
// with an empty body stores nothing, leaves an earlier file untouched and also
// returns true). Every failure returns false: an HTTP error status, a redirect
// or any other non-2xx status, no connection, a name that does not resolve, a
// broken-off or stalled transfer, a local write error. A failed call never
// replaces or changes an earlier file of that name, and leaves no temporary
// file behind but one: after a transient failure (below) what arrived of a
// file that its server named (download_resume.h) stays as "NAME.part" with
// its record, for the next call. A local file that cannot be created at all
// is a fatal stop. Runs on the calling thread and blocks until the transfer
// has ended. Its time-outs and free-space query are those of `options`
// (run_options.h).
//
// Every call first looks for such a kept part of `local_path`. Where there
// is one, it asks only for the rest (a Range from the kept length, guarded by
// If-Range with the recorded validator) and appends an answer that is exactly
// that rest (206); any check then sees the kept bytes first, so it judges the
// whole file, and without a check the whole file must be the recorded size.
// An answer with the whole file (the file changed, or the server has no
// ranges) replaces the part; a 416 or a 206 that is not that rest drops the
// part, and the call asks for the whole file once more. A part without a good
// record is removed before anything is asked. A check that has been handed
// kept bytes cannot judge another body, so where they went to it and then
// could not all be read back, or the whole they began was refused, the call
// drops the part and fails, telling that a fresh download from the first
// byte with a fresh check may still succeed (`start_afresh`; what
// fetch_retrying() does, download_retries.h).
//
// fetch_url() is the same download, held to `check` when one is given
// (body_check.h): the check sees the body as it arrives and must approve it
// before it replaces anything, and a checked download that it approves is
// always stored, an empty body as an empty file. Its result also tells a
// server that never answered (no connection, a name that does not resolve,
// no status line before a time-out) from one that answered with something
// else than the file. A proxy that asked for a logon and accepted none it was
// offered (HTTP 407, http_answer.h) let nothing reach the server, which so
// never answered either.
//
// attempt_download() is fetch_url() once more, and also tells whether the
// failure is one that another attempt may not meet (transient): no
// connection, a name that does not resolve, a connection reset or cut off, a
// stalled transfer, or the HTTP status 408, 429, 500, 502, 503 or 504. A body
// its check refused, one that cannot be stored, a redirect and every other
// answer are final. It also hands on the server's Retry-After, in seconds,
// and the disk shortage that refused a body too long for the volume
// (download_target.h), which is final too, and the kept bytes it went on
// from, or that it dropped because the server would not send their rest.
// Only a transient failure keeps a part, and a proxy's refusal of the logon,
// which is final (asking again meets the same refusal) but says nothing of
// the kept bytes.
//
// None of them writes to standard error or output, which a participant's
// program has nowhere to show: attempt_download() tells why it failed
// (`failure`), for the caller to log.
#ifndef BRINDEL_LAUNCHER_DOWNLOAD_H_
#define BRINDEL_LAUNCHER_DOWNLOAD_H_

#include <cstdint>
#include <optional>
#include <string>

#include "body_check.h"
#include "free_space.h"
#include "run_options.h"

namespace launcher {

enum class DownloadResult {
  kStored,    // what download_file() reports as true
  kNoAnswer,  // no HTTP answer came at all
  kFailed,    // any other failure
};

DownloadResult fetch_url(const char* url, const char* local_path, BodyCheck* check,
                         const RunOptions& options);

// What one attempt met, also for the support log.
struct DownloadAttempt {
  DownloadResult result = DownloadResult::kFailed;
  bool transient = false;
  long retry_after_seconds = -1;  // -1: the answer did not say
  std::optional<DiskShortage> shortage;
  long status = 0;                   // the HTTP status, the proxy's 407 too; 0: no answer
  std::uint64_t bytes_received = 0;  // of the body, in this attempt
  std::string failure;               // why it failed; empty when stored
  bool refused = false;              // the body's check refused it: not the file asked for
  std::uint64_t resumed_from = 0;    // the kept bytes this attempt's body went on from
  std::uint64_t dropped_kept = 0;    // the kept bytes dropped, as the server did not send the rest
  std::uint64_t kept_for_next = 0;   // the part's bytes a next attempt can go on from
  std::uint64_t file_size = 0;       // the whole file's, as its answer named it; 0: unknown
  // The kept bytes this attempt handed its check could not all be read back,
  // or the whole file they began was refused: the part is gone, and only a
  // fresh download from the first byte tells whether the server's file is good.
  bool start_afresh = false;
};

DownloadAttempt attempt_download(const char* url, const char* local_path, BodyCheck* check,
                                 const RunOptions& options);

}  // namespace launcher

bool download_file(const char* url, const char* local_path, const launcher::RunOptions& options);

#endif  // BRINDEL_LAUNCHER_DOWNLOAD_H_
