#include "server_manifest.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <system_error>

#include "download.h"
#include "download_retries.h"
#include "durable_file.h"
#include "fixed_names.h"
#include "listed_body.h"
#include "manifest_checks.h"
#include "manifest_signature.h"
#include "settings.h"
#include "support_log.h"
#include "support_log_lines.h"
#include "utc_time_text.h"

namespace launcher {

namespace {

using Result = ServerManifest::Result;

// The whole file, when it can be read and is no larger than a manifest may
// be.
std::optional<std::string> read_manifest_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::string text;
  char piece[4096];
  while (in.read(piece, sizeof piece) || in.gcount() > 0) {
    text.append(piece, static_cast<std::size_t>(in.gcount()));
    if (text.size() > kManifestMaxBytes)
      return std::nullopt;
  }
  if (in.bad())
    return std::nullopt;
  return text;
}

// The serial of the kept manifest, when its text verifies under a key this
// launcher trusts. A stolen key could otherwise sign the highest serial once
// and hold every later launcher, even one that trusts only the key that
// replaced it, on refusing every honest manifest; ignored, the built-in
// minimum serial still applies.
std::optional<std::uint64_t> kept_serial(const std::string& text,
                                         const std::vector<PublicKey>& trusted) {
  const ManifestParse verified = verify_manifest(text, trusted);
  if (!verified.ok()) {
    support_log(kept_manifest_ignored_line(kLocalAcceptedManifest, describe(verified.error)));
    return std::nullopt;
  }
  return verified.manifest.serial;
}

ServerManifest refused(const std::string& url, const char* why) {
  support_log(manifest_refused_line(url, why));
  std::remove(kLocalManifest);
  return {};
}

// Downloads the manifest; kAccepted here only means that a file arrived.
Result download_manifest(const std::string& url, const RunOptions& options) {
  std::remove(kLocalManifest);
  const MakeCheck capped = [] { return std::make_unique<ByteCap>(kManifestMaxBytes); };
  // A small file: it may not hold the run for long, however slowly it comes.
  const RetryPacer::Deadline deadline =
      std::chrono::steady_clock::now() + options.timeouts.small_file_deadline;
  switch (fetch_retrying(url.c_str(), kLocalManifest, capped, options, {}, deadline).result) {
    case DownloadResult::kStored:
      return Result::kAccepted;
    case DownloadResult::kNoAnswer:
      return Result::kNoAnswer;
    case DownloadResult::kFailed:
      break;
  }
  return Result::kRefused;
}

}  // namespace

ServerManifest fetch_manifest(const std::string& base_url, const ManifestTrust& trust,
                              std::int64_t now, const RunOptions& options) {
  const std::string url = server_file_url(base_url, kServerManifest);
  const Result downloaded = download_manifest(url, options);
  if (downloaded != Result::kAccepted) {
    support_log(manifest_refused_line(
        url, downloaded == Result::kNoAnswer ? "the server did not answer" : "it did not arrive"));
    ServerManifest failed;
    failed.result = downloaded;
    return failed;
  }
  const std::optional<std::string> text = read_manifest_file(kLocalManifest);
  if (!text)
    return refused(url, "it cannot be read");

  const std::optional<std::string> kept = read_manifest_file(kLocalAcceptedManifest);
  std::optional<AcceptedManifest> accepted;
  if (kept) {
    if (const std::optional<std::uint64_t> serial = kept_serial(*kept, trust.keys))
      accepted = AcceptedManifest{*serial, *kept};
  }
  const ManifestPolicy policy{trust.keys, trust.minimum_serial, now};
  ManifestParse checked = accept_manifest(*text, policy, accepted);
  if (!checked.ok())
    return refused(url, describe(checked.error));

  // Whole or not at all, even after a power cut, as the version file.
  std::error_code error;
  const bool kept_now = rename_durably(kLocalManifest, kLocalAcceptedManifest, error);
  support_log(manifest_accepted_line(url, checked.manifest.serial,
                                     format_utc_time(checked.manifest.expires)));
  if (!kept_now) {
    // This run may still trust it; only a later one loses the serial to
    // compare with.
    support_log(manifest_not_kept_line(kLocalAcceptedManifest, error.message()));
  }
  ServerManifest result;
  result.result = Result::kAccepted;
  result.manifest = std::move(checked.manifest);
  return result;
}

}  // namespace launcher
