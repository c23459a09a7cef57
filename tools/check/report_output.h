// The check's report as the operator reads it and as scripts read it.
//
// Contract: report_text() gives one line per server with its manifest's
// facts ("server URL: manifest serial N, valid until T, signed with KEY, " and
// its rollout: "for every installation", "rollout to N % of the
// installations of "VERSION" ..." or "rollout stopped (0 %) ..."; or that
// none was accepted), one line per finding ("error [CODE] URL/FILE:
// MESSAGE", "warning ..."), and a last line with the counts and the verdict;
// every line ends with a line feed. report_json() gives one JSON object and
// a line feed, of this shape, stable for monitoring (README):
//
//   {"format": "brindel-check 1",
//    "status": "healthy" | "warnings" | "failing",
//    "exit_status": 0 | 3 | 1,
//    "errors": N, "warnings": N,
//    "servers": [{"address": URL, "role": "server" | "mirror",
//                 "manifest": null | {"serial": N, "expires": "YYYY-MM-DDTHH:MM:SSZ",
//                                     "signed_by": "ed25519:...",
//                                     "rollout": null | {"share": N,
//                                                        "replaces": VERSION}}}],
//    "findings": [{"severity": "error" | "warning", "code": CODE,
//                  "server": URL, "file": NAME | null, "message": TEXT}]}
//
// CODE is code_name() (finding.h); the exit status is exit_status()'s.
#ifndef BRINDEL_TOOLS_CHECK_REPORT_OUTPUT_H_
#define BRINDEL_TOOLS_CHECK_REPORT_OUTPUT_H_

#include <string>

#include "finding.h"

namespace check {

constexpr const char* kJsonFormat = "brindel-check 1";

std::string report_text(const Report& report);
std::string report_json(const Report& report);

}  // namespace check

#endif  // BRINDEL_TOOLS_CHECK_REPORT_OUTPUT_H_
