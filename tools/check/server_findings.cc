/*
 * Builds the findings of one server and picks the launcher message to quote for a file. Errors and
 * warnings both pass through add, which appends to the caller's vector; only a reference to it is
 * held, so it must outlive the ServerFindings.
 */
#include "server_findings.h"

#include <string_view>

#include "distribution_names.h"
#include "fixed_names.h"

namespace check {
namespace {

// A participant's message box may take two lines; a finding has one.
std::string first_line(const char* message) {
  // Without a line feed find gives npos, and substr then takes the whole text.
  const std::string_view text(message);
  return std::string(text.substr(0, text.find('\n')));
}

}  // namespace

void ServerFindings::add(Severity severity, FindingCode code, const std::string& file,
                         const std::string& message) {
  Finding finding;
  finding.severity = severity;
  finding.code = code;
  finding.server = server_;
  finding.file = file;
  finding.message =
      mirror_ ? "Launchers that turn to this mirror when the server fails them: " + message
              : message;
  out_.push_back(std::move(finding));
}

std::string participant_message(const std::string& file) {
  // A name that matches none of the tests below keeps this message.
  const char* shown = launcher::kMessageCannotDownloadPackage;
  if (file == launcher::kServerManifest) {
    shown = launcher::kMessageCannotVerify;
  } else if (file == launcher::kServerLauncherVersion) {
    shown = launcher::kMessageCannotCheckLauncher;
  } else if (file == launcher::kServerPackageVersion) {
    shown = launcher::kMessageNoLatestVersion;
  } else if (file == launcher::kServerSharewareArchive) {
    shown = launcher::kMessageCannotDownloadShareware;
  }
  return "\"" + first_line(shown) + "\"";
}

std::string unreachable_message(const std::string& file) {
  if (file == launcher::kServerManifest)
    return "\"" + first_line(launcher::kMessageCannotCheckLauncher) + "\"";
  return participant_message(file);
}

}  // namespace check
