#include "launcher_sequence.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "busy_scope.h"
#include "fetch_step.h"
#include "fixed_names.h"
#include "game_data.h"
#include "logging_user_interface.h"
#include "package_install.h"
#include "package_update.h"
#include "platform/platform.h"
#include "platform/run_lock.h"
#include "server_manifest.h"
#include "step_result.h"
#include "support_log.h"
#include "support_log_lines.h"
#include "utc_time_text.h"
#include "util/utils.h"
#include "version_text.h"

namespace launcher {

namespace {

std::string out_of_date_message(int latest, const std::string& base_url) {
  int length =
      std::snprintf(nullptr, 0, kMessageOutOfDate, latest, LAUNCHER_VERSION, base_url.c_str());
  std::vector<char> text(static_cast<std::size_t>(length) + 1);
  std::snprintf(text.data(), text.size(), kMessageOutOfDate, latest, LAUNCHER_VERSION,
                base_url.c_str());
  return text.data();
}

enum class ServerState { kCannotCheck, kCannotVerify, kReady };

// With a key built in, the manifest comes first: every later download is
// held to it. One indicator spans both downloads, as the user sees one check.
ServerState fetch_server_state(UserInterface& ui, const ManifestTrust& trust, std::int64_t started,
                               FileSource& source, const RunOptions& options) {
  const BusyScope busy(ui, kCaptionCheckingLauncher);
  if (trust.verifies()) {
    // Its serial and expiry protect it wherever it comes from.
    ServerManifest fetched;
    const std::vector<std::string> bases = bases_to_try(source);
    for (std::size_t i = 0; i < bases.size(); ++i) {
      fetched = fetch_manifest(bases[i], trust, started, options);
      if (fetched.result == ServerManifest::Result::kAccepted || i + 1 == bases.size())
        break;
      pass_over(source, bases[i], "no manifest that could be accepted");
    }
    if (fetched.result == ServerManifest::Result::kNoAnswer)
      return ServerState::kCannotCheck;
    if (fetched.result == ServerManifest::Result::kRefused)
      return ServerState::kCannotVerify;
    source.manifest = std::move(fetched.manifest);
  }
  // An earlier file stays for a download that delivers nothing (it is read
  // again then), but a failed download must not pass for an answer.
  if (!fetch_current(ui, source,
                     {kServerLauncherVersion, kLocalLauncherVersion, EarlierCopy::kKeep, nullptr},
                     options)) {
    return ServerState::kCannotCheck;
  }
  return ServerState::kReady;
}

Outcome check_server(UserInterface& ui, const ManifestTrust& trust, std::int64_t started,
                     FileSource& source, const RunOptions& options) {
  switch (fetch_server_state(ui, trust, started, source, options)) {
    case ServerState::kCannotCheck:
      return end_with(ui, kMessageCannotCheckLauncher, kExitOk);
    case ServerState::kCannotVerify:
      return end_with(ui, kMessageCannotVerify, kExitFailure);
    case ServerState::kReady:
      break;
  }
  const int latest = launcher_version_number(kLocalLauncherVersion);
  if (latest != LAUNCHER_VERSION) {
    return end_with(ui, out_of_date_message(latest, source.base_url).c_str(), kExitOk);
  }
  return std::nullopt;
}

Outcome run_steps(UserInterface& ui, bool force, const ManifestTrust& trust, std::int64_t started,
                  FileSource& source, const RunOptions& options) {
  const bool interrupted = clear_interrupted_installation();
  if (Outcome end = check_server(ui, trust, started, source, options))
    return end;
  if (Outcome end = update_package(ui, source, {force, interrupted}, options))
    return end;
  if (!file_exists(game_data_path().string().c_str())) {
    if (Outcome end = install_game_data(ui, source, options))
      return end;
  }
  platform::change_dir(kPackageFolder);
  run_process(kClientProgram, nullptr);
  return kExitOk;
}

}  // namespace

int run_launcher(UserInterface& shown, int argc, char** argv, const std::string& base_url,
                 const std::vector<std::string>& mirrors, const ManifestTrust& trust,
                 const RunOptions& options) {
  LoggingUserInterface ui(shown);
  // Expiry is judged against the moment the run started.
  const std::int64_t started = options.clock();
  if (!trust.verifies())
    std::fputs(kWarningUnverified, stderr);
  ui.select_scheme();
  const bool force = argc >= 2 && std::strcmp(argv[1], kForceSwitch) == 0;
  // An existing folder is the usual case; if it cannot be entered, the run
  // goes on in the start folder.
  platform::make_dir(kWorkingFolder);
  platform::change_dir(kWorkingFolder);
  // Before anything is written: a second launcher in the same folder would
  // write the same part, resume record and staging folder as the first.
  const platform::RunLockAttempt lock = platform::take_run_lock(kRunLockName);
  if (lock.state == platform::RunLockState::kHeldElsewhere) {
    shown.alert(kMessageAlreadyRunning);
    return kExitOk;
  }
  const SupportLogSession log(options.support_log);
  support_log(
      run_started_line(format_utc_time(started), LAUNCHER_VERSION, base_url, trust.verifies()));
  FileSource source{base_url, std::nullopt, mirrors};
  const int exit_code = *run_steps(ui, force, trust, started, source, options);
  support_log(run_ended_line(exit_code));
  return exit_code;
}

}  // namespace launcher
