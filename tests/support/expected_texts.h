// What the launcher shows, spelt out once for every test that expects it.
//
// Contract: these are the texts a participant sees, written here by hand
// rather than taken from the launcher's own constants, so that a message
// changed by mistake in the launcher fails the tests that expect it.
// out_of_date_message() and disk_space_message() fill in what the launcher's
// formats take: the server's launcher number and address; the bytes needed
// and free, as megabytes of 1,000,000 bytes, the need rounded up and what is
// free rounded down. retry_caption() is the caption of a download that waits
// to try again: its own caption, the whole seconds until the try, and the
// try's number of those allowed.
#ifndef BRINDEL_TESTS_SUPPORT_EXPECTED_TEXTS_H_
#define BRINDEL_TESTS_SUPPORT_EXPECTED_TEXTS_H_

#include <cstdint>
#include <string>

namespace test_support {

// Messages.
inline constexpr const char* kMessageCannotCheck =
    "Could not check server brindellauncher version.\nPlease try again later.";
inline constexpr const char* kMessageCannotVerify =
    "Could not verify the files on the server.\nPlease try again later.";
inline constexpr const char* kMessageNoLatestVersion = "Could not determine latest version";
inline constexpr const char* kMessageNoPackage = "Could not download latest version.";
inline constexpr const char* kMessageNoExtract = "Could not extract latest version.";
inline constexpr const char* kMessageFilesInUse =
    "Could not extract latest version.\nPlease close the survey's programs and start "
    "brindellauncher again.";
inline constexpr const char* kMessageNoShareware = "Could not download Shareware Brindel.";
inline constexpr const char* kMessagePakError = "Error installing PAK file.\n";
inline constexpr const char* kMessageAlreadyRunning =
    "brindellauncher is already running.\nPlease wait until it has finished.";
inline constexpr const char* kMessageExiting = "Exiting.";

// Captions of the busy indicator.
inline constexpr const char* kCaptionChecking = "Checking launcher version...";
inline constexpr const char* kCaptionPackage = "Downloading game data...";
inline constexpr const char* kCaptionExtracting = "Extracting...";
inline constexpr const char* kCaptionShareware = "Downloading Shareware Brindel...";

inline std::string retry_caption(const std::string& caption, long long seconds, int retry,
                                 int retries) {
  return caption + " trying again in " + std::to_string(seconds) + " s (" + std::to_string(retry) +
         " of " + std::to_string(retries) + ")";
}

// Written to standard error by a launcher that verifies nothing.
inline constexpr const char* kWarningUnverified =
    "Warning, this launcher was built without a public key: downloads are not verified.\n";

inline std::string out_of_date_message(int latest, const std::string& base_url) {
  return "brindellauncher is out-of-date (latest=" + std::to_string(latest) +
         ", yours=3).\nPlease download a new version from " + base_url;
}

inline std::string disk_space_message(std::uintmax_t needed, std::uintmax_t free) {
  const std::uintmax_t megabyte = 1000 * 1000;
  return "Not enough free disk space: " + std::to_string((needed + megabyte - 1) / megabyte) +
         " MB are needed, " + std::to_string(free / megabyte) + " MB are free.";
}

}  // namespace test_support

#endif  // BRINDEL_TESTS_SUPPORT_EXPECTED_TEXTS_H_
