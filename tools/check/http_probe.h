// The head of one answer, asked for as the launcher asks: what the
// launcher's own download does not tell (where a redirect leads, how the
// body is encoded, how long a cache may keep it, how a range is answered).
//
// Contract: probe_head() sends one GET for `url` through a transfer set up
// by the launcher's own set_up_transfer() (transfer/transfer_setup.h): the
// same proxy choice, certificate check, time-outs and headers, no
// Accept-Encoding, no redirect followed; a Range and an If-Range only when
// the request names them; at most a minute in all. It reads the answer's
// status and head and ends the transfer at the first byte of the body, so a
// large file costs one round trip. `answered` is false when no status line
// came (no connection, a name that does not resolve, a time-out), with
// `failure` saying why. Each header is its value in the last answer, as
// header_value() gives it; nothing when absent.
#ifndef BRINDEL_TOOLS_CHECK_HTTP_PROBE_H_
#define BRINDEL_TOOLS_CHECK_HTTP_PROBE_H_

#include <optional>
#include <string>

#include "run_options.h"

namespace check {

struct ProbeRequest {
  std::string url;
  std::optional<std::string> range;     // "FIRST-LAST"
  std::optional<std::string> if_range;  // the validator to send
};

struct ProbeAnswer {
  bool answered = false;
  long status = 0;
  std::string failure;
  std::optional<std::string> location;
  std::optional<std::string> content_encoding;
  std::optional<std::string> content_range;
  std::optional<std::string> content_length;
  std::optional<std::string> cache_control;
  std::optional<std::string> expires;
  std::optional<std::string> date;
  std::optional<std::string> last_modified;
  std::optional<std::string> etag;
  std::optional<std::string> pragma;
  // What the launcher's If-Range takes from this answer (http_answer.h).
  std::optional<std::string> validator;
};

ProbeAnswer probe_head(const ProbeRequest& request, const launcher::RunOptions& options);

}  // namespace check

#endif  // BRINDEL_TOOLS_CHECK_HTTP_PROBE_H_
