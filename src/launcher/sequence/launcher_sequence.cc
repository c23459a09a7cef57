#include "launcher_sequence.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "busy_scope.h"
#include "fixed_names.h"
#include "game_data.h"
#include "kept_archive.h"
#include "logging_user_interface.h"
#include "package_install.h"
#include "platform/platform.h"
#include "server_manifest.h"
#include "step_runs.h"
#include "streamed_stage.h"
#include "support_log.h"
#include "support_log_lines.h"
#include "utc_time_text.h"
#include "util/utils.h"
#include "version_text.h"

namespace launcher {

namespace {

// A step either lets the run go on (no value) or ends it with an exit code,
// after it has shown its message.
using Outcome = std::optional<int>;

Outcome end_with(UserInterface& ui, const char* message, int exit_code) {
  ui.alert(message);
  return exit_code;
}

// A step that failed for want of disk space says so instead of `otherwise`.
Outcome end_failed(UserInterface& ui, const StepResult& result, const char* otherwise) {
  return end_with(ui, failure_message(result, otherwise).c_str(), kExitFailure);
}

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
    ServerManifest fetched = fetch_manifest(source.base_url, trust, started, options);
    if (fetched.result == ServerManifest::Result::kNoAnswer)
      return ServerState::kCannotCheck;
    if (fetched.result == ServerManifest::Result::kRefused)
      return ServerState::kCannotVerify;
    source.manifest = std::move(fetched.manifest);
  }
  // An earlier file stays for a download that delivers nothing (it is read
  // again then), but a failed download must not pass for an answer.
  if (!fetch_fresh(ui, source,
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

// Sets `due` when the package must be fetched and unpacked.
Outcome decide_package_update(UserInterface& ui, const FileSource& source, bool force,
                              const RunOptions& options, bool& due) {
  const std::string installed_path = installed_version_path().string();
  due = true;
  if (!file_exists(installed_path.c_str()))
    return std::nullopt;
  const std::string installed = package_version_text(installed_path.c_str());

  const StepResult fetched = fetch_fresh(
      ui, source, {kServerPackageVersion, kLocalPackageVersion, EarlierCopy::kRemove, nullptr},
      options);
  if (!fetched)
    return end_failed(ui, fetched, kMessageNoLatestVersion);
  due = force || package_version_text(kLocalPackageVersion) != installed;
  return std::nullopt;
}

// `interrupted`: an earlier run was killed while it installed.
Outcome update_package(UserInterface& ui, const FileSource& source, bool interrupted,
                       const RunOptions& options) {
  // A run cut short finishes from the archive it left, if that is still the
  // server's, rather than download it again.
  const bool kept = (interrupted || !file_exists(installed_version_path().string().c_str())) &&
                    kept_package_is_current(ui, source, options);
  // The archive is unpacked while it arrives; only what it holds once it is
  // complete and verified is installed.
  const ManifestFile* line = listed_line(source, kServerPackageArchive);
  StreamedStage stream(kLocalPackageArchive, line != nullptr ? line->size : 0, options.free_space);
  if (!kept) {
    const StepResult fetched =
        fetch_fresh(ui, source,
                    {kServerPackageArchive, kLocalPackageArchive, EarlierCopy::kRemove,
                     kCaptionDownloadingPackage, &stream},
                    options);
    if (!fetched)
      return end_failed(ui, fetched, kMessageCannotDownloadPackage);
  }
  const StepResult installed = install(ui, kLocalPackageArchive, options, kept ? nullptr : &stream);
  if (!installed) {
    // A damaged archive would otherwise be installed again by the next run
    // in place of a download; one that only did not fit is kept.
    if (!installed.shortage)
      std::remove(kLocalPackageArchive);
    return end_failed(ui, installed, kMessageCannotExtractPackage);
  }
  return std::nullopt;
}

Outcome run_steps(UserInterface& ui, bool force, const ManifestTrust& trust, std::int64_t started,
                  FileSource& source, const RunOptions& options) {
  const bool interrupted = clear_interrupted_installation();
  if (Outcome end = check_server(ui, trust, started, source, options))
    return end;
  bool due = true;
  if (Outcome end = decide_package_update(ui, source, force, options, due))
    return end;
  if (due) {
    if (Outcome end = update_package(ui, source, interrupted, options))
      return end;
  }
  if (!file_exists(game_data_path().string().c_str()) && !install_game_data(ui, source, options)) {
    return kExitFailure;
  }
  platform::change_dir(kPackageFolder);
  run_process(kClientProgram, nullptr);
  return kExitOk;
}

}  // namespace

int run_launcher(UserInterface& shown, int argc, char** argv, const std::string& base_url,
                 const ManifestTrust& trust, const RunOptions& options) {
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
  const SupportLogSession log(options.support_log);
  support_log(
      run_started_line(format_utc_time(started), LAUNCHER_VERSION, base_url, trust.verifies()));
  FileSource source{base_url, std::nullopt};
  const int exit_code = *run_steps(ui, force, trust, started, source, options);
  support_log(run_ended_line(exit_code));
  return exit_code;
}

}  // namespace launcher
