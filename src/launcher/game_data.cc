#include "game_data.h"

#include <cstdio>

#include "constants.h"
#include "copy_file.h"
#include "long_steps.h"
#include "util/utils.h"

namespace launcher {

namespace {

// False when the user declined or the download left no archive; the user has
// been told.
bool fetch_shareware_archive(UserInterface& ui, const std::string& base_url) {
  if (file_exists(kLocalSharewareArchive))
    return true;
  if (!ui.ask(kSharewareQuestion)) {
    ui.alert(kMessageExiting);
    return false;
  }
  // Nothing readable is there, and a failed download leaves it so.
  if (!fetch_fresh(ui, base_url,
                   {kServerSharewareArchive, kLocalSharewareArchive, EarlierCopy::kKeep,
                    kCaptionDownloadingShareware})) {
    ui.alert(kMessageCannotDownloadShareware);
    return false;
  }
  return true;
}

}  // namespace

bool install_game_data(UserInterface& ui, const std::string& base_url) {
  if (!fetch_shareware_archive(ui, base_url))
    return false;

  if (!unpack(ui, kLocalSharewareArchive)) {
    // A damaged archive would otherwise be found again by every later run.
    std::remove(kLocalSharewareArchive);
    ui.alert(kMessagePakError);
    return false;
  }

  copy_file_into_place(shareware_game_data_path(), game_data_path());
  if (!file_exists(game_data_path().string().c_str())) {
    ui.alert(kMessagePakError);
    return false;
  }
  return true;
}

}  // namespace launcher
