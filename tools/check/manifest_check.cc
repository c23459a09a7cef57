/*
 * Fetches one server's manifest and decides whether launchers would accept it. check_manifest()
 * judges the head, then accepted_manifest() downloads, verifies and tests the expiry, stopping at
 * the first step that fails. Findings and facts are filled in along the way, so a refused manifest
 * can still leave facts for the report.
 */
#include "manifest_check.h"

#include <fstream>
#include <iterator>
#include <string>

#include "check_status.h"
#include "distribution_names.h"
#include "manifest_checks.h"
#include "manifest_signature.h"
#include "served_file.h"
#include "utc_time_text.h"

namespace check {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// A file that cannot be opened gives an empty string rather than an error. Binary mode keeps line
// ends as served, because the signature is checked against the exact bytes.
std::string read_whole(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string refused_message(const std::string& text, launcher::ManifestError error) {
  const std::string shown = participant_message(launcher::kServerManifest);
  // The text is split again because the failed verification is passed in only as an error code,
  // while the message should name the key that signed. If the split fails, the general message
  // below is used.
  const launcher::ManifestSplit split = launcher::split_signed_manifest(text);
  if (error == launcher::ManifestError::kUntrustedKey && split.ok()) {
    return "signed with " + launcher::public_key_text(split.parts.key) +
           ", a key these launchers do not trust: participants see " + shown +
           " and nothing is installed or started; sign it with a key they trust (\"resign\" "
           "with its secret key), or check that the right --public-key was given.";
  }
  return std::string("refused (") + launcher::describe(error) + "): participants see " + shown +
         " and nothing is installed or started; publish or resign again with the secret key of "
         "a trusted key and copy the manifest to the server.";
}

std::optional<launcher::Manifest> accepted_manifest(const CheckSetup& setup,
                                                    const HeadVerdict& head,
                                                    const std::filesystem::path& folder,
                                                    ServerFindings& findings, ServerFacts& facts) {
  const std::string name = launcher::kServerManifest;
  const std::filesystem::path local = folder / name;
  // The order matters: an unusable head skips the download. The null line means there is no size
  // or hash to hold this file to, since the manifest itself carries those lines.
  if (!head.usable || !fetch_listed(name, nullptr, local, setup, findings))
    return std::nullopt;
  const std::string text = read_whole(local);
  const launcher::ManifestParse verified = launcher::verify_manifest(text, setup.trusted);
  if (!verified.ok()) {
    findings.error(FindingCode::kManifestUntrusted, name, refused_message(text, verified.error));
    return std::nullopt;
  }
  const launcher::Manifest& manifest = verified.manifest;
  // Facts are set once the signature has verified but before the expiry test, so the report can
  // show the serial and expiry of an expired manifest too.
  facts.serial = manifest.serial;
  facts.expires = manifest.expires;
  facts.signed_by = launcher::public_key_text(launcher::split_signed_manifest(text).parts.key);
  facts.rollout = manifest.rollout;
  const std::string expiry = launcher::format_utc_time(manifest.expires);
  if (launcher::check_not_expired(manifest, setup.now) != launcher::ManifestError::kNone) {
    findings.error(FindingCode::kManifestExpired, name,
                   "expired at " + expiry + ": participants see " + participant_message(name) +
                       " and nothing starts, not even the installed package; run \"resign\" and "
                       "copy the index and the manifest to the server.");
    return std::nullopt;
  }
  const std::int64_t left = manifest.expires - setup.now;
  // Whole days are rounded down: with 129600 seconds left the message says 1, and with less than
  // 86400 it says 0.
  if (left < kExpiryWarningDays * kSecondsPerDay) {
    findings.warning(FindingCode::kManifestExpiresSoon, name,
                     "expires at " + expiry + ", in " + std::to_string(left / kSecondsPerDay) +
                         " days: from then on participants see " + participant_message(name) +
                         " and nothing starts; run \"resign\" before then and copy the index and "
                         "the manifest to the server.");
  }
  // A manifest that expires soon is still returned, so the files are checked against it as well.
  return manifest;
}

}  // namespace

ManifestVerdict check_manifest(const CheckSetup& setup, const std::filesystem::path& folder,
                               ServerFindings& findings, ServerFacts& facts) {
  const std::string name = launcher::kServerManifest;
  const HeadVerdict head = judge_head(name, true, setup, findings);
  ManifestVerdict result;
  // Kept apart from the manifest: a mirror that answers but whose own manifest is refused still
  // has its files held to the server's manifest.
  result.answered = head.answer.answered;
  result.manifest = accepted_manifest(setup, head, folder, findings, facts);
  return result;
}

}  // namespace check
