// Asking one file on the server for byte ranges of it, one request after
// another over one connection, for an update that fetches only what changed.
//
// Contract: a RangeSession asks `url` for one range at a time with a plain
// GET and "Range: bytes=FIRST-LAST", all through one libcurl handle, so that
// the connection is kept alive between requests where the server allows.
// The run's time-outs, the stall watch and the server certificate check
// apply as to every download (download.h); redirects are not followed. The
// first answer's validator (http_answer.h) is kept, and every later request
// carries it in If-Range, so that a file that changed half-way answers with
// the whole new file rather than a range of it. fetch() stores the answer's
// body in `local_path` (made anew) and tells how it ended:
// - kRange: a 206 whose Content-Range is exactly the range asked, whose total
//   is the `file_size` the session was made for, whose validator is the
//   first answer's (and there is one), and whose body is exactly that many
//   bytes: the file holds them.
// - kNotRanged: the server answered, but not with exactly that range: a 200
//   (the whole file, whose body is not read: the transfer ends at its first
//   byte), a 416, another range or total, another or no validator, a body of
//   another length. Whoever asked falls back to the whole file.
// - kFailed: no answer, an error status, or the transfer broke off or stalled
//   (`transient` tells whether another try may succeed, as for a download;
//   `status` is the answer's HTTP status, 0 when there was none, as where a
//   proxy accepted no logon (http_answer.h: the server never answered), and
//   `retry_after_seconds` what its Retry-After asked for, -1 for nothing),
//   or the file could not be written.
// The step's progress counts the bytes of every range stored so far and of
// the one arriving; its total is the caller's to set. `failure` says why in
// words for the support log. Nothing is written to
// standard error. A range asked for must lie within the file.
#ifndef BRINDEL_LAUNCHER_RANGE_SESSION_H_
#define BRINDEL_LAUNCHER_RANGE_SESSION_H_

#include <cstdint>
#include <optional>
#include <string>

#include "curl_handle.h"
#include "run_options.h"

namespace launcher {

struct RangeAnswer {
  enum class End { kRange, kNotRanged, kFailed } end = End::kFailed;
  bool transient = false;
  long status = 0;
  long retry_after_seconds = -1;
  std::uint64_t bytes_received = 0;
  std::string failure;
};

class RangeSession {
 public:
  RangeSession(std::string url, std::uint64_t file_size, const RunOptions& options);

  RangeAnswer fetch(std::uint64_t first, std::uint64_t last, const char* local_path);

  // The validator the first answer gave; nothing before it.
  const std::optional<std::string>& validator() const { return validator_; }

 private:
  std::string url_;
  std::uint64_t file_size_;
  const RunOptions& options_;
  CurlHandle transfer_;
  ProxyChoice proxy_;
  std::optional<std::string> validator_;
  std::uint64_t fetched_ = 0;  // by the ranges stored so far, for the progress
};

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_RANGE_SESSION_H_
