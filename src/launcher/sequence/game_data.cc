#include "game_data.h"

#include <cstdio>

#include "copy_file.h"
#include "fetch_step.h"
#include "fixed_names.h"
#include "unpack_step.h"
#include "util/utils.h"

namespace launcher {

namespace {

// False when the user declined or the download left no archive; the user has
// been told.
bool fetch_shareware_archive(UserInterface& ui, const FileSource& source,
                             const RunOptions& options) {
  if (file_exists(kLocalSharewareArchive)) {
    if (kept_copy_matches(source, kServerSharewareArchive, kLocalSharewareArchive))
      return true;
    // Not the survey team's archive: fetched again, after the question, as
    // if it had never been there.
    std::remove(kLocalSharewareArchive);
  }
  if (!ui.ask(kSharewareQuestion)) {
    ui.alert(kMessageExiting);
    return false;
  }
  // Nothing readable is there, and a failed download leaves it so.
  const StepResult fetched = fetch_fresh(ui, source,
                                         {kServerSharewareArchive, kLocalSharewareArchive,
                                          EarlierCopy::kKeep, kCaptionDownloadingShareware},
                                         options);
  if (!fetched) {
    ui.alert(failure_message(fetched, kMessageCannotDownloadShareware).c_str());
    return false;
  }
  return true;
}

}  // namespace

Outcome install_game_data(UserInterface& ui, const FileSource& source, const RunOptions& options) {
  if (!fetch_shareware_archive(ui, source, options))
    return kExitFailure;

  const StepResult unpacked = unpack(ui, kLocalSharewareArchive, options);
  if (!unpacked) {
    // A damaged archive would otherwise be found again by every later run;
    // one that only did not fit is kept for the run after space is freed.
    if (!unpacked.shortage)
      std::remove(kLocalSharewareArchive);
    return end_failed(ui, unpacked, kMessagePakError);
  }

  copy_file_into_place(shareware_game_data_path(), game_data_path());
  if (!file_exists(game_data_path().string().c_str())) {
    return end_with(ui, kMessagePakError, kExitFailure);
  }
  return std::nullopt;
}

}  // namespace launcher
