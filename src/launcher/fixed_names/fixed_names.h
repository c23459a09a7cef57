// Every fixed name of the launcher: server files, local files, folders,
// messages, captions and the question.
//
// Contract: these are the only spellings of these names in the launcher; the
// code that needs one takes it from here. Local paths are relative to the
// folder that is current when they are used (the working folder for all but
// the folder itself) and are composed with std::filesystem, so they carry the
// platform's own separator.
#ifndef BRINDEL_LAUNCHER_CONSTANTS_H_
#define BRINDEL_LAUNCHER_CONSTANTS_H_

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "distribution_names.h"

namespace launcher {

constexpr int LAUNCHER_VERSION = 3;

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;

constexpr const char* kForceSwitch = "-f";

// The files on the server and the names inside its archives
// (kServerLauncherVersion ... kServerManifest, kPackageFolder,
// kGameDataFolder, kSharewareFolder, kVersionFileName, kGameDataFileName,
// kClientProgram) come from distribution_names.h.

// Folders. The working folder is made in the start folder; the package
// folder comes out of the package archive inside the working folder.
constexpr const char* kWorkingFolder = "Halvory";
// The package archive is unpacked whole into this folder of the working
// folder (so on the same volume) before anything of it is moved into place;
// found at the start of a run, it tells of an installation that was killed.
constexpr const char* kStagingFolder = "Staging";
// An item of the installed package that an update replaces with one of the
// other kind (a file with a folder, or the other way round) waits here from
// the moment everything new is verified until the moves are done.
constexpr const char* kReplacedFolder = "Replaced";
// A staging folder that could not be removed (a file in it held open) is
// renamed to this prefix and a number, so that it never stands in the way of
// the next installation; a later start removes it.
constexpr const char* kDiscardedStagingPrefix = "Staging-discarded-";

// Files in the working folder: the server's names, except the shareware
// archive's.
constexpr const char* kLocalLauncherVersion = kServerLauncherVersion;
constexpr const char* kLocalPackageVersion = kServerPackageVersion;
constexpr const char* kLocalPackageArchive = kServerPackageArchive;
constexpr const char* kLocalPackageIndex = kServerPackageIndex;
// The bytes of one range of the package archive, while its entries are
// staged.
constexpr const char* kLocalPackageSpan = "Halvory-Win32.zip.span";
// The bytes of one range of the patch file, while its patches are applied.
constexpr const char* kLocalPatchSpan = "Halvory-Win32_Patches.bin.span";
constexpr const char* kLocalSharewareArchive = "brindel106.zip";
// The manifest as fetched, until it is accepted or removed; and the last one
// this installation accepted, whose serial a later one may not go below.
constexpr const char* kLocalManifest = kServerManifest;
constexpr const char* kLocalAcceptedManifest = "Accepted_Manifest.txt";
// The index of the package installed now, written with its version file: an
// update removes what it lists and the new index does not.
constexpr const char* kInstalledIndex = "Installed_Index.txt";
// Beside it, what the file system said of each installed file just after it
// was written (installed_record.h): an update takes a file that still looks
// the same as unchanged without reading it.
constexpr const char* kInstalledRecord = "Installed_Files.txt";

// This installation's group, a number from 0 to 99 drawn at random the first
// time one is needed: it decides whether a staged rollout reaches it, and
// which of the servers it takes the package archive from. Nothing else is in
// it; a missing or damaged file draws a new one.
constexpr const char* kInstallationGroupName = "Installation_Group.txt";
constexpr unsigned kInstallationGroups = 100;

// What each run did, for support (support_log.h).
constexpr const char* kSupportLogName = "brindellauncher.log";

// Held locked by the launcher for its whole run, so that a second one started
// in the same folder (a double click twice) leaves everything to the first.
constexpr const char* kRunLockName = "brindellauncher.lock";

// A downloaded file and the copy of the game data file grow under their name
// plus this suffix, and are renamed into place only when complete.
constexpr const char* kPartialSuffix = ".part";
// A version file is one short line: more is read from no archive.
constexpr std::size_t kVersionFileMaxBytes = 64 * 1024;
// Beside a kept part (its name plus this suffix): which file on the server
// the part is the beginning of, so that a later download can ask for the rest.
constexpr const char* kResumeRecordSuffix = ".resume";

inline std::filesystem::path installed_version_path() {
  return std::filesystem::path(kPackageFolder) / kVersionFileName;
}
inline std::filesystem::path game_data_path() {
  return std::filesystem::path(kPackageFolder) / kGameDataFolder / kGameDataFileName;
}
inline std::filesystem::path shareware_game_data_path() {
  return std::filesystem::path(kSharewareFolder) / kGameDataFolder / kGameDataFileName;
}

// Captions of the busy indicator.
constexpr const char* kCaptionCheckingLauncher = "Checking launcher version...";
constexpr const char* kCaptionDownloadingPackage = "Downloading game data...";
constexpr const char* kCaptionExtracting = "Extracting...";
constexpr const char* kCaptionDownloadingShareware = "Downloading Shareware Brindel...";
// Takes the download's caption, the whole seconds until the next try (rounded
// up) and that try's number, of the retries the run's policy allows.
constexpr const char* kCaptionRetrying = "%s trying again in %lld s (%d of %d)";

// Messages. kMessageOutOfDate takes the server's number, LAUNCHER_VERSION and
// the base address, in that order.
constexpr const char* kMessageCannotCheckLauncher =
    "Could not check server brindellauncher version.\nPlease try again later.";
constexpr const char* kMessageOutOfDate =
    "brindellauncher is out-of-date (latest=%d, yours=%d).\nPlease download a new version from %s";
constexpr const char* kMessageNoLatestVersion = "Could not determine latest version";
constexpr const char* kMessageCannotDownloadPackage = "Could not download latest version.";
constexpr const char* kMessageCannotExtractPackage = "Could not extract latest version.";
// A file of the package was held open, by the survey's client still running
// or by a virus scanner: the failed unpacking's line, then what to do.
constexpr const char* kMessageFilesInUse =
    "Could not extract latest version.\nPlease close the survey's programs and start "
    "brindellauncher again.";
static_assert(std::string_view(kMessageFilesInUse)
                      .substr(0, std::string_view(kMessageCannotExtractPackage).size()) ==
                  kMessageCannotExtractPackage,
              "the first line is the failed unpacking's message");
constexpr const char* kMessageAlreadyRunning =
    "brindellauncher is already running.\nPlease wait until it has finished.";
constexpr const char* kMessageExiting = "Exiting.";
constexpr const char* kMessageCannotDownloadShareware = "Could not download Shareware Brindel.";
constexpr const char* kMessagePakError = "Error installing PAK file.\n";
// Takes the megabytes (1,000,000 bytes) needed, rounded up, and those free,
// rounded down.
constexpr const char* kMessageNoDiskSpace =
    "Not enough free disk space: %llu MB are needed, %llu MB are free.";
constexpr const char* kMessageCannotVerify =
    "Could not verify the files on the server.\nPlease try again later.";

// Written to standard error by a launcher built without a public key.
constexpr const char* kWarningUnverified =
    "Warning, this launcher was built without a public key: downloads are not verified.\n";

constexpr const char* kSharewareQuestion =
    "You are about to download Shareware Brindel.\nTo continue, please acknowledge that you will "
    "read the license for it.";

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_CONSTANTS_H_
