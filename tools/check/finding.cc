/*
 * Turns findings into the names and the exit status that leave the program. The names go into both
 * the text and the JSON report, while exit_status() reduces a list of findings to its worst
 * severity.
 */
#include "finding.h"

#include "check_status.h"

namespace check {

const char* code_name(FindingCode code) {
  // There is no default case, so a compiler that warns about unhandled enumerators can point out a
  // new code without a name.
  switch (code) {
    case FindingCode::kNoAnswer:
      return "no-answer";
    case FindingCode::kFileMissing:
      return "file-missing";
    case FindingCode::kRedirect:
      return "redirect";
    case FindingCode::kContentEncoding:
      return "content-encoding";
    case FindingCode::kManifestUntrusted:
      return "manifest-untrusted";
    case FindingCode::kManifestExpired:
      return "manifest-expired";
    case FindingCode::kManifestExpiresSoon:
      return "manifest-expires-soon";
    case FindingCode::kFileNotListed:
      return "file-not-listed";
    case FindingCode::kFileDiffers:
      return "file-differs";
    case FindingCode::kIndexDiffers:
      return "index-differs";
    case FindingCode::kNoRanges:
      return "no-ranges";
    case FindingCode::kRangeFailed:
      return "range-failed";
    case FindingCode::kIfRangeIgnored:
      return "if-range-ignored";
    case FindingCode::kCachedTooLong:
      return "cached-too-long";
    case FindingCode::kMirrorSerialDiffers:
      return "mirror-serial-differs";
  }
  return "unknown";
}

const char* severity_name(Severity severity) {
  return severity == Severity::kError ? "error" : "warning";
}

int exit_status(const std::vector<Finding>& findings) {
  bool warned = false;
  for (const Finding& finding : findings) {
    // One error settles the result. A warning only sets the flag, as an error may still follow; an
    // empty list is healthy.
    if (finding.severity == Severity::kError)
      return kExitFailing;
    warned = true;
  }
  return warned ? kExitWarnings : kExitHealthy;
}

}  // namespace check
