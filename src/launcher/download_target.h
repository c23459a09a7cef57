// Where the body of one download goes: a temporary file beside the target,
// put in the target's place only once the whole body is there.
//
// Contract: the body is written to "<path>.part" (kPartialSuffix), in the
// target's own folder so that the final rename is atomic. The temporary file
// is created when the first body byte of a 2xx answer arrives, truncating one
// left by an earlier, killed run; the body of any other answer is refused and
// never written. keep_download() renames it over the target; drop_download()
// removes it. The target itself is touched by nothing else, so until
// keep_download() succeeds an earlier file of that name stays exactly as it
// was. A temporary file that cannot be created is a fatal stop (PANIC).
// When the answer declares its length and that does not fit on the target's
// volume (free_space.h), the body is refused before anything is written and
// the shortage is kept.
#ifndef BRINDEL_LAUNCHER_DOWNLOAD_TARGET_H_
#define BRINDEL_LAUNCHER_DOWNLOAD_TARGET_H_

#include <curl/curl.h>

#include <cstddef>
#include <optional>
#include <string>

#include "body_check.h"
#include "constants.h"
#include "free_space.h"
#include "util/file_stream.h"

namespace launcher {

// The answers whose body is the file that was asked for.
inline bool is_success_status(long status) {
  return status >= 200 && status <= 299;
}

// The user data of write_body_to_file for one call of download_file.
struct DownloadTarget {
  DownloadTarget(const char* target_path, CURL* running_transfer, BodyCheck* body_check)
      : path(target_path),
        partial_path(std::string(target_path) + kPartialSuffix),
        transfer(running_transfer),
        check(body_check) {}

  const char* path;          // the caller's, borrowed
  std::string partial_path;  // where the body goes until it is complete
  CURL* transfer;            // borrowed; asked for the status when the body starts
  BodyCheck* check;          // borrowed; null: the body is taken as it comes
  util::FileStream file;     // open while the body is being written
  bool partial_created = false;
  long refused_status = 0;               // the status of a non-2xx answer whose body was refused
  std::string check_refusal;             // why the check ended the transfer; empty while it has not
  std::optional<DiskShortage> shortage;  // the declared length did not fit
};

// Closes the temporary file, has the check approve it, and renames it over
// the target. True when that worked, or when no body arrived and nothing was
// to be stored; false leaves the temporary file for drop_download(), with
// `error` describing why.
bool keep_download(DownloadTarget& target, std::string& error);

// Closes and removes the temporary file, if this download made one.
void drop_download(DownloadTarget& target);

}  // namespace launcher

// libcurl's write callback (CURLOPT_WRITEFUNCTION), with the DownloadTarget
// above as CURLOPT_WRITEDATA. Returns the number of bytes stored; anything
// short of size * count makes libcurl end the transfer with a write error.
std::size_t write_body_to_file(char* data, std::size_t size, std::size_t count, void* target);

#endif  // BRINDEL_LAUNCHER_DOWNLOAD_TARGET_H_
