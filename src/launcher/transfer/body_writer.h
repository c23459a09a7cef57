// Where the body of one download goes: a part beside the target, put in the
// target's place only once the whole file is there.
//
// Contract: the body is written to "<path>.part" (kPartialSuffix), in the
// target's own folder so that the final rename is atomic. When the first body
// byte of an answer with the whole file (2xx, not 206) arrives, the record of
// the server's file kept beside an earlier part goes, the part is created
// anew (truncating one left by an earlier attempt), and a new record
// (download_resume.h) is written before the first byte is, when the answer
// names its file. A 206 answer
// is taken only where `resume` asked for the rest and the answer is exactly
// that (range_fits): the check, if any, is first handed the kept bytes, read
// back from the part (`kept_shown` is then set, and the reader is closed
// again before the body is refused or appended), and the body is appended.
// A 206 that is not the rest asked for, or a kept part that cannot be read
// to its kept length, refuses the body and sets `start_over`; a 206 nobody
// asked for is refused like any other answer that is not the file, whose
// body is never written; the body of an error answer (4xx, 5xx) is read and
// dropped, up to kDroppedErrorBodyBytes, so that its connection stays open
// for the run's next request, and the transfer is stopped beyond that. keep_download() renames the
// part over the target, once its length is the recorded size where a record
// names it and the check approves it, and removes the record. drop_download()
// either keeps the part and its record for a later attempt, when asked to and
// they tell what the part is, or removes both. The target itself is touched
// by nothing else, so until keep_download() succeeds an earlier file of that
// name stays exactly as it was. A part that cannot be created or reopened is
// a fatal stop (PANIC).
// When the answer declares its length and that does not fit on the target's
// volume, as the target's `free_space` query tells it (free_space.h), the
// body is refused before anything is written and the shortage is kept; after
// a 206 that length is only the rest.
#ifndef BRINDEL_LAUNCHER_DOWNLOAD_TARGET_H_
#define BRINDEL_LAUNCHER_DOWNLOAD_TARGET_H_

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "body_check.h"
#include "download_resume.h"
#include "fixed_names.h"
#include "free_space.h"
#include "util/file_stream.h"

namespace launcher {

// The answers whose body is the file that was asked for.
inline bool is_success_status(long status) {
  return status >= 200 && status <= 299;
}

constexpr long kFirstErrorStatus = 400;
// An error page longer than this is not worth reading to keep its
// connection.
constexpr std::size_t kDroppedErrorBodyBytes = 64 * 1024;

// The user data of write_body_to_file for one transfer.
struct DownloadTarget {
  DownloadTarget(const char* target_path, CURL* running_transfer, BodyCheck* body_check,
                 std::optional<ResumePoint> resume_from, const FreeSpaceQuery& free_space_query)
      : path(target_path),
        partial_path(std::string(target_path) + kPartialSuffix),
        transfer(running_transfer),
        check(body_check),
        resume(std::move(resume_from)),
        free_space(free_space_query) {}

  const char* path;                       // the caller's, borrowed
  std::string partial_path;               // where the body goes until it is complete
  CURL* transfer;                         // borrowed; asked for the status when the body starts
  BodyCheck* check;                       // borrowed; null: the body is taken as it comes
  std::optional<ResumePoint> resume;      // the rest of this part was asked for
  const FreeSpaceQuery& free_space;       // borrowed; asked before a declared length is taken
  util::FileStream file;                  // open while the body is being written
  bool partial_created = false;           // the part is this transfer's to keep or drop
  std::optional<ServerFile> server_file;  // what the part is of, where a record says so
  std::uint64_t part_bytes = 0;           // the part's length so far
  std::uint64_t resumed_from = 0;         // the kept bytes a 206 went on from
  bool start_over = false;                // the answer could not go on from the kept part
  bool kept_shown = false;                // the check was handed kept bytes, some or all
  long refused_status = 0;                // the status of a non-2xx answer whose body was refused
  std::size_t dropped_bytes = 0;          // of an error answer's body, read and dropped
  std::string check_refusal;             // why the check ended the transfer; empty while it has not
  std::optional<DiskShortage> shortage;  // the declared length did not fit
};

// Closes the part, has the check approve it, and renames it over the
// target. Nothing when that worked, or when no body arrived and nothing was
// to be stored; else why it was not kept, the part left for
// drop_download().
std::optional<std::string> keep_download(DownloadTarget& target);

// Closes the part. With `keep_for_later`, a part that a record names stays
// with its record (as does one that an earlier transfer left and this one
// never touched); else both go. Gives the bytes of the part that a next
// download can go on from, as kept_part_bytes() would read them: 0 when
// none stays.
std::uint64_t drop_download(DownloadTarget& target, bool keep_for_later);

}  // namespace launcher

// libcurl's write callback (CURLOPT_WRITEFUNCTION), with the DownloadTarget
// above as CURLOPT_WRITEDATA. Returns the number of bytes stored; anything
// short of size * count makes libcurl end the transfer with a write error.
std::size_t write_body_to_file(char* data, std::size_t size, std::size_t count, void* target);

#endif  // BRINDEL_LAUNCHER_DOWNLOAD_TARGET_H_
