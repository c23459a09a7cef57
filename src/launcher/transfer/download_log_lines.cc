/*
 * Builds the support log's sentences about downloads from the figures in a DownloadAttempt and the
 * times the caller measured. The functions only return text; writing it to the log is the caller's
 * part. attempt_line() and download_line() share answer() and outcome(), so an attempt is worded
 * alike in both. Nothing is kept between calls.
 */
#include "download_log_lines.h"

#include "support_log_lines.h"

namespace launcher {

namespace {

// What the server answered, as far as it did.
std::string answer(const DownloadAttempt& attempt) {
  if (attempt.status == 0)
    return "no HTTP answer, " + std::to_string(attempt.bytes_received) + " bytes received";
  return "HTTP " + std::to_string(attempt.status) + ", " + std::to_string(attempt.bytes_received) +
         " bytes received";
}

// Where the attempt took up what an earlier one kept.
std::string resumed(const DownloadAttempt& attempt) {
  // Tested before resumed_from: an attempt with both a dropped part and a resumed_from of 0 would
  // otherwise be logged as a plain start, and the loss of the kept bytes would go untold.
  if (attempt.dropped_kept != 0) {
    return "from the start, as the server did not send the rest of the " +
           std::to_string(attempt.dropped_kept) + " bytes kept";
  }
  if (attempt.resumed_from == 0)
    return "from the start";
  return "resumed at byte " + std::to_string(attempt.resumed_from);
}

std::string outcome(const DownloadAttempt& attempt) {
  if (attempt.result == DownloadResult::kStored)
    return "stored";
  return "failed: " + quoted(attempt.failure);
}

}  // namespace

std::string attempt_line(const std::string& url, int number, int attempts,
                         const DownloadAttempt& attempt, std::chrono::milliseconds took) {
  std::string line = "attempt " + std::to_string(number) + " (of at most " +
                     std::to_string(attempts) + ") at " + quoted(url) + ": " + answer(attempt) +
                     ", " + resumed(attempt) + ", " + seconds(took) + ", " + outcome(attempt);
  // A wait of 0 is one the server did name, so it is logged; only the negative default adds
  // nothing.
  if (attempt.retry_after_seconds >= 0)
    line += ", the server asked to wait " + std::to_string(attempt.retry_after_seconds) + " s";
  return line;
}

std::string pause_line(int next, std::chrono::milliseconds pause) {
  return "waiting " + seconds(pause) + " before attempt " + std::to_string(next);
}

std::string wait_refused_line(long asked_seconds, std::chrono::seconds longest) {
  return "not trying again: the server asked to wait " + std::to_string(asked_seconds) +
         " s, longer than " + std::to_string(longest.count()) + " s";
}

std::string fresh_start_line(const std::string& url, const DownloadAttempt& attempt) {
  const std::string kept = "the " + std::to_string(attempt.resumed_from) + " bytes kept";
  // `refused` tells the two causes apart: with resumed_from 500 the reason is "the file went on
  // from the 500 bytes kept and was refused" when set, else "the 500 bytes kept could not be read
  // back".
  const std::string why = attempt.refused ? "the file went on from " + kept + " and was refused"
                                          : kept + " could not be read back";
  return "starting " + quoted(url) + " over from the first byte with a fresh check: " + why;
}

std::string download_line(const std::string& url, const DownloadAttempt& last,
                          std::chrono::milliseconds took, bool held_to_manifest) {
  std::string verified = "not verified";
  // A match is claimed only for a stored file; a failed one was merely held to its line.
  if (held_to_manifest) {
    verified = last.result == DownloadResult::kStored ? "size and hash match its manifest line"
                                                      : "held to its manifest line";
  }
  return "download " + quoted(url) + ": " + outcome(last) + ", " + answer(last) + ", " +
         seconds(took) + " in all, " + verified;
}

}  // namespace launcher
