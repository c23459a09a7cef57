/*
 * Judges one file on a server in two steps and records what a participant would meet in the
 * ServerFindings it is given. judge_head asks for the head alone and stops at the first fault that
 * would fail a download; a long cache lifetime is a mere warning and leaves the verdict usable.
 * fetch_listed downloads the body with the launcher's own code, so a body is refused here on the
 * launcher's own grounds. Neither calls the other: the verdict lets the caller decide whether a
 * download is worth trying.
 */
#include "served_file.h"

#include <cctype>
#include <memory>

#include "body_check.h"
#include "cache_lifetime.h"
#include "download.h"
#include "listed_body.h"
#include "publish_error.h"

namespace check {
namespace {

// Statuses from 300 to 399 count as redirects and those from 400 up as errors: 301 is reported as
// kRedirect, 404 and 503 both as kFileMissing.
constexpr long kFirstRedirect = 300;
constexpr long kFirstError = 400;

// Spaces are dropped and case is folded before comparing, so " Identity" and an empty header value
// both count as no encoding. A list such as "gzip, identity" becomes "gzip,identity" and counts as
// an encoding.
bool is_identity(const std::string& encoding) {
  std::string lower;
  for (const char c : encoding) {
    if (c != ' ')
      lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return lower.empty() || lower == "identity";
}

void judge_caching(const std::string& file, const ProbeAnswer& answer, const CheckSetup& setup,
                   ServerFindings& findings) {
  const CacheLifetime lifetime = cache_lifetime(
      {answer.cache_control, answer.pragma, answer.expires, answer.date, answer.last_modified},
      setup.now);
  // The limit itself still passes: with kLongestCacheSeconds at 300, a lifetime of 300 s is silent
  // and 301 s gives the warning.
  if (lifetime.seconds <= kLongestCacheSeconds)
    return;
  findings.warning(
      FindingCode::kCachedTooLong, file,
      "a cache between the server and the participants may keep this file for " +
          std::to_string(lifetime.seconds) + " s (" + lifetime.because +
          "), so after a publish launchers behind it may be handed the old one and refuse the "
          "new files, or install nothing new, until it is dropped; serve it with "
          "\"Cache-Control: max-age=" +
          std::to_string(kLongestCacheSeconds) + "\" or less, or \"no-cache\".");
}

}  // namespace

HeadVerdict judge_head(const std::string& file, bool small, const CheckSetup& setup,
                       ServerFindings& findings) {
  HeadVerdict verdict;
  verdict.answer = probe_head({file_url(findings.server(), file.c_str()), {}, {}}, setup.options);
  const ProbeAnswer& answer = verdict.answer;
  const std::string shown = participant_message(file);
  if (!answer.answered) {
    findings.error(FindingCode::kNoAnswer, file,
                   "no answer (" + answer.failure + "): participants see " +
                       unreachable_message(file) + "; make the server reachable at this address.");
    return verdict;
  }
  if (answer.status >= kFirstRedirect && answer.status < kFirstError) {
    findings.error(FindingCode::kRedirect, file,
                   "HTTP status " + std::to_string(answer.status) + ", a redirect to " +
                       answer.location.value_or("nowhere named") +
                       ": the launcher follows no redirect, so participants see " + shown +
                       "; serve the file itself at this address (or give launchers the "
                       "address it moved to).");
    return verdict;
  }
  if (answer.status >= kFirstError) {
    findings.error(FindingCode::kFileMissing, file,
                   "HTTP status " + std::to_string(answer.status) + ": participants see " + shown +
                       "; copy the whole distribution folder to the server again.");
    return verdict;
  }
  if (answer.content_encoding && !is_identity(*answer.content_encoding)) {
    findings.error(FindingCode::kContentEncoding, file,
                   "sent with \"Content-Encoding: " + *answer.content_encoding +
                       "\" although the launcher asks for no encoding; it stores the bytes "
                       "as they come, they fail their hash and participants see " +
                       shown + "; turn compression off for this folder.");
    return verdict;
  }
  if (small)
    judge_caching(file, answer, setup, findings);
  // Reached only with a status below 300 and no encoding but identity; the earlier returns leave
  // usable at its default, false.
  verdict.usable = true;
  return verdict;
}

bool fetch_listed(const std::string& file, const launcher::ManifestFile* line,
                  const std::filesystem::path& local, const CheckSetup& setup,
                  ServerFindings& findings) {
  // What attempt_download holds the body to: the manifest line when there is one, else only a cap
  // on the size, so that a file no line describes cannot grow without limit on the check's disk.
  std::unique_ptr<launcher::BodyCheck> body_check;
  if (line != nullptr) {
    body_check = std::make_unique<launcher::ListedBody>(*line);
  } else {
    body_check = std::make_unique<launcher::ByteCap>(launcher::kManifestMaxBytes);
  }
  const std::string url = file_url(findings.server(), file.c_str());
  const launcher::DownloadAttempt attempt =
      launcher::attempt_download(url.c_str(), local.c_str(), body_check.get(), setup.options);
  if (attempt.result == launcher::DownloadResult::kStored)
    return true;
  // The check's own disk, not the server: no finding about the server.
  if (attempt.shortage) {
    throw publish::PublishError("Not enough room in " + local.parent_path().string() +
                                " to check " + file + " (" + attempt.failure +
                                "); set TMPDIR to a folder with more.");
  }
  const std::string shown = participant_message(file);
  // shortage and refused are flags beside result, so both are tested before it; otherwise such an
  // attempt would be reported as no answer or a missing file.
  if (attempt.refused) {
    findings.error(FindingCode::kFileDiffers, file,
                   "not the file its manifest line lists (" + attempt.failure +
                       "): participants see " + shown +
                       "; copy the whole distribution folder again, manifest last, or resign "
                       "the folder the files came from.");
  } else if (attempt.result == launcher::DownloadResult::kNoAnswer) {
    findings.error(FindingCode::kNoAnswer, file,
                   "no answer (" + attempt.failure + "): participants see " +
                       unreachable_message(file) + "; make the server reachable at this address.");
  } else {
    findings.error(FindingCode::kFileMissing, file,
                   "the download failed (" + attempt.failure + "): participants see " + shown +
                       "; copy the whole distribution folder to the server again.");
  }
  return false;
}

}  // namespace check
