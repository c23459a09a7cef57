// The findings of one server being checked, with what a participant's
// launcher shows when it meets them.
//
// Contract: a ServerFindings appends to `out` findings that name `server`;
// for a mirror, every message says that launchers meet it only when they
// turn to the mirror, which they do when the main server fails them.
// participant_message() is the first line of the message a launcher shows
// when the server file `file` cannot be had or fails its manifest line
// (fixed_names.h); for the manifest, when it is refused. unreachable_message()
// is the one it shows when that file's server does not answer at all: for
// the manifest, the message of a server it cannot check, as it then starts
// the installed package.
#ifndef BRINDEL_TOOLS_CHECK_SERVER_FINDINGS_H_
#define BRINDEL_TOOLS_CHECK_SERVER_FINDINGS_H_

#include <string>
#include <vector>

#include "finding.h"

namespace check {

class ServerFindings {
 public:
  ServerFindings(std::string server, bool mirror, std::vector<Finding>& out)
      : server_(std::move(server)), mirror_(mirror), out_(out) {}

  void error(FindingCode code, const std::string& file, const std::string& message) {
    add(Severity::kError, code, file, message);
  }
  void warning(FindingCode code, const std::string& file, const std::string& message) {
    add(Severity::kWarning, code, file, message);
  }
  const std::string& server() const { return server_; }
  bool mirror() const { return mirror_; }

 private:
  void add(Severity severity, FindingCode code, const std::string& file,
           const std::string& message);

  std::string server_;
  bool mirror_;
  std::vector<Finding>& out_;
};

std::string participant_message(const std::string& file);
std::string unreachable_message(const std::string& file);

}  // namespace check

#endif  // BRINDEL_TOOLS_CHECK_SERVER_FINDINGS_H_
