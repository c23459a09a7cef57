/*
 * Renders one Report as text for an operator or as JSON for a program. Both forms list the servers
 * and then the findings in report order, and both take their totals from count() and their verdict
 * from exit_status(), so they agree with each other and with the status the command returns.
 */
#include "report_output.h"

#include <nlohmann/json.hpp>

#include "check_status.h"
#include "utc_time_text.h"

namespace check {
namespace {

struct Counts {
  int errors = 0;
  int warnings = 0;
};

Counts count(const Report& report) {
  Counts counts;
  // The conditional yields the counter itself, not a copy, so the addition lands in `counts`.
  for (const Finding& finding : report.findings)
    (finding.severity == Severity::kError ? counts.errors : counts.warnings) += 1;
  return counts;
}

const char* status_name(int status) {
  return status == kExitHealthy ? "healthy" : status == kExitWarnings ? "warnings" : "failing";
}

// Only a count of 1 drops the "s": "0 errors", "1 error", "2 errors".
std::string plural(int count, const char* word) {
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// What the manifest's rollout means for the launchers, after its facts.
std::string rollout_text(const std::optional<launcher::Rollout>& rollout) {
  if (!rollout)
    return "for every installation";
  const std::string replaced = "\"" + rollout->replaces + "\"";
  // A share of 0 needs its own wording, because the range below would have no last group.
  if (rollout->share == 0)
    return "rollout stopped (0 %): installations of " + replaced + " keep it";
  // Groups count from 0, so a share of 25 reads "groups 0 to 24".
  return "rollout to " + std::to_string(rollout->share) + " % of the installations of " + replaced +
         " (groups 0 to " + std::to_string(rollout->share - 1) + "), the others keep it";
}

}  // namespace

std::string report_text(const Report& report) {
  std::string text;
  for (const ServerFacts& server : report.servers) {
    text += std::string(server.mirror ? "mirror " : "server ") + server.address + ": ";
    // The serial stands for the whole set: accepted_manifest() sets serial, expiry and signer
    // together, which is why the other two are dereferenced without a test. An expired manifest
    // also takes this branch; its finding below tells of the expiry.
    if (server.serial) {
      text += "manifest serial " + std::to_string(*server.serial) + ", valid until " +
              launcher::format_utc_time(*server.expires) + ", signed with " + *server.signed_by +
              ", " + rollout_text(server.rollout) + "\n";
    } else {
      text += "no manifest that these launchers accept\n";
    }
  }
  for (const Finding& finding : report.findings) {
    // A finding about the server as a whole has no file, so the slash is left out along with the
    // name.
    text += std::string(severity_name(finding.severity)) + " [" + code_name(finding.code) + "] " +
            finding.server + (finding.file.empty() ? "" : "/" + finding.file) + ": " +
            finding.message + "\n";
  }
  const Counts counts = count(report);
  const int status = exit_status(report.findings);
  text += "brindel-publish check: " + plural(counts.errors, "error") + ", " +
          plural(counts.warnings, "warning") + ": " +
          (status == kExitHealthy    ? "every launcher would succeed."
           : status == kExitWarnings ? "every launcher would succeed, with the warnings above."
                                     : "some launchers would fail.") +
          "\n";
  return text;
}

// The ordered JSON type keeps keys in the order they are inserted here. An indent of -1 puts the
// whole document on one line, ended by a newline.
std::string report_json(const Report& report) {
  nlohmann::ordered_json out;
  const Counts counts = count(report);
  const int status = exit_status(report.findings);
  out["format"] = kJsonFormat;
  out["status"] = status_name(status);
  out["exit_status"] = status;
  out["errors"] = counts.errors;
  out["warnings"] = counts.warnings;
  out["servers"] = nlohmann::ordered_json::array();
  for (const ServerFacts& server : report.servers) {
    nlohmann::ordered_json entry;
    entry["address"] = server.address;
    entry["role"] = server.mirror ? "mirror" : "server";
    // Null is set first so that the key is present even when no manifest verified; "rollout" below
    // is treated the same way.
    entry["manifest"] = nullptr;
    if (server.serial) {
      entry["manifest"] = {{"serial", *server.serial},
                           {"expires", launcher::format_utc_time(*server.expires)},
                           {"signed_by", *server.signed_by},
                           {"rollout", nullptr}};
      if (server.rollout) {
        entry["manifest"]["rollout"] = {{"share", server.rollout->share},
                                        {"replaces", server.rollout->replaces}};
      }
    }
    out["servers"].push_back(entry);
  }
  out["findings"] = nlohmann::ordered_json::array();
  for (const Finding& finding : report.findings) {
    nlohmann::ordered_json entry;
    entry["severity"] = severity_name(finding.severity);
    entry["code"] = code_name(finding.code);
    entry["server"] = finding.server;
    // Both arms are wrapped in the JSON type because a conditional needs one common type; a reader
    // gets null, not an empty string, when no file is concerned.
    entry["file"] = finding.file.empty() ? nlohmann::ordered_json(nullptr)
                                         : nlohmann::ordered_json(finding.file);
    entry["message"] = finding.message;
    out["findings"].push_back(entry);
  }
  // Header values and failures come from the server: never let a stray byte
  // stop the report.
  return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace check
