// One server file fetched as a launcher fetches it: its head judged for what
// breaks a launcher's download (no answer, a redirect, an error status, a
// Content-Encoding) or lets a cache keep it too long, then its body held to
// its manifest line by the launcher's own download code.
//
// Contract: judge_head() probes the head of BASE/FILE (http_probe.h) and
// adds a finding for each thing in it that fails a launcher: an error for no
// answer, a 3xx (the launcher follows no redirect), a 4xx or 5xx, and a
// Content-Encoding other than "identity" (the launcher asks for none and
// would store the encoded bytes, which fail their hash). With `small`, for
// the files that change with every publication, a cache lifetime above
// kLongestCacheSeconds (cache_lifetime.h) is a warning. It returns the
// probed answer and whether a launcher's download may succeed. fetch_listed()
// downloads the file into `local` with attempt_download() held to `line`
// (listed_body.h), or capped at kManifestMaxBytes without a line, and adds an
// error when that fails: file-differs when the body was refused, else
// no-answer or file-missing. True when the file is stored. A download that
// the check's own disk has no room for throws publish::PublishError: it
// says nothing about the server.
#ifndef BRINDEL_TOOLS_CHECK_SERVED_FILE_H_
#define BRINDEL_TOOLS_CHECK_SERVED_FILE_H_

#include <filesystem>
#include <string>

#include "check_setup.h"
#include "http_probe.h"
#include "manifest.h"
#include "server_findings.h"

namespace check {

struct HeadVerdict {
  ProbeAnswer answer;
  bool usable = false;
};

HeadVerdict judge_head(const std::string& file, bool small, const CheckSetup& setup,
                       ServerFindings& findings);

bool fetch_listed(const std::string& file, const launcher::ManifestFile* line,
                  const std::filesystem::path& local, const CheckSetup& setup,
                  ServerFindings& findings);

}  // namespace check

#endif  // BRINDEL_TOOLS_CHECK_SERVED_FILE_H_
