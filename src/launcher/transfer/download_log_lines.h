// The support log's lines about downloads (support_log_lines.h gives their
// form: one line without a line feed, outside text quoted).
//
// Contract: attempt_line() tells of one attempt, number `number` of at most
// `attempts`, that took `took`: what the server answered as far as it did,
// where the attempt resumed (or that it started over, dropping what was
// kept), and how it ended, with the wait the server asked for when it asked
// for one. pause_line() is the pause before attempt number `next`;
// wait_refused_line() ends the retries of a download whose server asked for
// a wait longer than `longest`. fresh_start_line() tells that the download
// starts over from the first byte after `attempt`, which told to start afresh,
// and why. download_line() tells of a download step as a whole: its last
// attempt, the whole time it took, and whether it was held to a manifest line.
#ifndef BRINDEL_LAUNCHER_DOWNLOAD_LOG_LINES_H_
#define BRINDEL_LAUNCHER_DOWNLOAD_LOG_LINES_H_

#include <chrono>
#include <string>

#include "download.h"

namespace launcher {

std::string attempt_line(const std::string& url, int number, int attempts,
                         const DownloadAttempt& attempt, std::chrono::milliseconds took);
std::string pause_line(int next, std::chrono::milliseconds pause);
std::string wait_refused_line(long asked_seconds, std::chrono::seconds longest);
std::string fresh_start_line(const std::string& url, const DownloadAttempt& attempt);
std::string download_line(const std::string& url, const DownloadAttempt& last,
                          std::chrono::milliseconds took, bool held_to_manifest);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_DOWNLOAD_LOG_LINES_H_
