// The support log: a small text file of what each run did, for a participant
// to send to the survey team when something went wrong.
//
// Contract: a SupportLogSession names the log for as long as it lives (one
// run): `file`, made absolute against the folder current when the session
// starts, so that later changes of folder do not move it. Meanwhile
// support_log() appends `line` and a line feed to that file; with no session
// it does nothing. Each line is appended on its own (the file opened for
// appending, written and closed), so a run that is killed leaves the lines
// before it whole. Once the file is larger than kSupportLogMaxBytes, its
// oldest half is dropped at a line boundary: the newer lines are written to
// a new file ("<file>.part") that is renamed over the log, so a reader sees
// the old log or the trimmed one, never a mixture. Nothing about the log can
// stop or fail the run: a file that cannot be opened, written, read, trimmed
// or renamed (a read-only folder, a folder of that name, a full disk) is
// passed over in silence, and so is the line. Safe from any thread.
// append_to_log() is that writing step on its own, for a given file.
#ifndef BRINDEL_LAUNCHER_SUPPORT_LOG_H_
#define BRINDEL_LAUNCHER_SUPPORT_LOG_H_

#include <cstdint>
#include <filesystem>
#include <string>

namespace launcher {

constexpr std::uint64_t kSupportLogMaxBytes = 1024 * 1024;

class SupportLogSession {
 public:
  explicit SupportLogSession(const std::filesystem::path& file);
  ~SupportLogSession();
  SupportLogSession(const SupportLogSession&) = delete;
  SupportLogSession& operator=(const SupportLogSession&) = delete;
};

void support_log(const std::string& line);

void append_to_log(const std::filesystem::path& file, const std::string& line);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_SUPPORT_LOG_H_
