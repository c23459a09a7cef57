#include "game_data.h"

#include <cstdio>

#include "constants.h"
#include "copy_file.h"
#include "download.h"
#include "extract_archive.h"
#include "settings.h"
#include "util/utils.h"

namespace launcher {

namespace {

// False when the user declined or the download left no archive; the user has
// been told.
bool fetch_shareware_archive(UserInterface& ui, const std::string& base_url) {
  if (!file_exists(kLocalSharewareArchive)) {
    if (!ui.ask(kSharewareQuestion)) {
      ui.alert(kMessageExiting);
      return false;
    }
    const std::string url = server_file_url(base_url, kServerSharewareArchive);
    ui.start_busy(kCaptionDownloadingShareware);
    download_file(url.c_str(), kLocalSharewareArchive);
    ui.stop_busy();
  }
  if (!file_exists(kLocalSharewareArchive)) {
    ui.alert(kMessageCannotDownloadShareware);
    return false;
  }
  return true;
}

}  // namespace

bool install_game_data(UserInterface& ui, const std::string& base_url) {
  if (!fetch_shareware_archive(ui, base_url))
    return false;

  ui.start_busy(kCaptionExtracting);
  const bool unpacked = extract_archive(kLocalSharewareArchive);
  ui.stop_busy();
  if (!unpacked) {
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
