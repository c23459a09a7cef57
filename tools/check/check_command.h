// "brindel-publish check": the subcommand, from its command line to its
// exit status.
//
// Contract: run_check() reads the public key files (key_files.h), checks
// the distribution at command.server and its mirrors (distribution_check.h)
// with the launcher's transfer code set up for the process (curl_global.h),
// prints the report on standard output, as text or, with command.json, as
// JSON (report_output.h), and returns the exit status (check_status.h).
// An address that is not http:// or https://, or a key file that cannot be
// read as one, throws publish::PublishError before any request; trailing
// slashes of an address are dropped, as the launcher's address has none.
// `now` is what expiries are judged against, in seconds since 1970.
#ifndef BRINDEL_TOOLS_CHECK_CHECK_COMMAND_H_
#define BRINDEL_TOOLS_CHECK_CHECK_COMMAND_H_

#include <cstdint>

#include "command_line.h"

namespace check {

int run_check(const publish::Command& command, std::int64_t now);

}  // namespace check

#endif  // BRINDEL_TOOLS_CHECK_CHECK_COMMAND_H_
