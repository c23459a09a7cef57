// What "brindel-publish check" found: one finding per thing a participant's
// launcher would meet, and the facts of every server checked.
//
// Contract: a Finding is an error when some launcher would fail on it (it
// shows a message and installs or starts nothing new), a warning when every
// launcher still succeeds but at a cost or not for long (a whole archive
// instead of ranges, a manifest about to expire, a cache that holds old
// files). Its code is one of FindingCode, whose code_name() is the stable
// name that the --json output and monitoring match on; these names never
// change meaning once published (README, "Checking a served distribution").
// `server` is the address checked (the main server or a mirror), `file` the
// server file concerned (empty when the finding is about the server as a
// whole), `message` one sentence of what a participant would see and what
// the operator should do. exit_status() is the check's exit status for a
// list of findings (check_status.h).
#ifndef BRINDEL_TOOLS_CHECK_FINDING_H_
#define BRINDEL_TOOLS_CHECK_FINDING_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "manifest.h"

namespace check {

enum class Severity { kWarning, kError };

enum class FindingCode {
  kNoAnswer,             // the server did not answer at all
  kFileMissing,          // an error status instead of the file
  kRedirect,             // a 3xx: the launcher follows no redirect
  kContentEncoding,      // a compressed body the launcher would store as it is
  kManifestUntrusted,    // no trusted key signed it, or it is damaged
  kManifestExpired,      // at or past its expiry
  kManifestExpiresSoon,  // within kExpiryWarningDays
  kFileNotListed,        // a served file that the manifest has no line for
  kFileDiffers,          // size or hash not the manifest line's
  kIndexDiffers,         // the index does not describe the archive
  kNoRanges,             // no usable answer to a Range request
  kRangeFailed,          // a Range request that fails outright
  kIfRangeIgnored,       // a range despite an If-Range of another version
  kCachedTooLong,        // a cache may keep a file that changes with every publication
  kMirrorSerialDiffers,  // a mirror holds another publication
};

const char* code_name(FindingCode code);
const char* severity_name(Severity severity);

struct Finding {
  Severity severity = Severity::kError;
  FindingCode code = FindingCode::kNoAnswer;
  std::string server;
  std::string file;
  std::string message;
};

// What was learnt of one server's manifest, for the report's facts.
struct ServerFacts {
  std::string address;
  bool mirror = false;
  // Set once a manifest arrived and a trusted key's signature verified.
  std::optional<std::uint64_t> serial;
  std::optional<std::int64_t> expires;
  std::optional<std::string> signed_by;  // the key's text
  // The manifest's rollout under way; none: it is for every installation.
  std::optional<launcher::Rollout> rollout;
};

struct Report {
  std::vector<ServerFacts> servers;
  std::vector<Finding> findings;
};

int exit_status(const std::vector<Finding>& findings);

}  // namespace check

#endif  // BRINDEL_TOOLS_CHECK_FINDING_H_
