// The launcher's whole run, end to end: the decision of when to fetch the
// package and every way a run can end, against a real HTTP server serving
// real zip archives, with a scripted answer to the question and a client that
// records where and how it was started.
#include "launcher_sequence.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "download_retries.h"
#include "expected_texts.h"
#include "file_content.h"
#include "launcher_fixture.h"
#include "package_index_file.h"
#include "platform/run_lock.h"
#include "sequence_run.h"

namespace launcher_test {
namespace {

namespace fs = std::filesystem;
using test_support::file_content;
using test_support::Reply;
using test_support::run_sequence;
using test_support::SequenceResult;
using Content = std::optional<std::string>;

using test_support::kCaptionChecking;
using test_support::kCaptionExtracting;
using test_support::kCaptionPackage;
using test_support::kCaptionShareware;
using test_support::kMessageCannotCheck;
using test_support::kMessageExiting;
using test_support::kMessageNoExtract;
using test_support::kMessageNoLatestVersion;
using test_support::kMessageNoPackage;
using test_support::kMessageNoShareware;
using test_support::kMessagePakError;
// Stands for the server's address, which is known only once the run starts.
const char* const kBase = "%BASE%";

Reply reply(int status, const char* body, Reply::Fault fault = Reply::Fault::kNone) {
  Reply r;
  r.status = status;
  r.body = body;
  r.fault = fault;
  return r;
}

// One row of the table. The defaults are those of a run that ends well with package v2 installed,
// so a row sets only what differs. An empty `requests` is not "not checked": it demands that the
// server was asked for nothing.
struct Case {
  std::string name;
  // The start folder as earlier runs left it.
  std::vector<std::string> args;
  const char* installed = nullptr;  // installed version file; null: nothing installed
  // Read only when `installed` is set.
  bool game_data_installed = true;
  bool shareware_present = false;
  const char* earlier_launcher_version = nullptr;
  // The server.
  Reply launcher_version = reply(200, "3\r\n");
  const char* package_version = "v2\n";  // null: 404
  Archive package = Archive::kGood;
  Archive shareware = Archive::kGood;
  bool no_server = false;  // nothing listens at the address
  bool answer = true;
  // What must come out.
  int exit_code = 0;
  // Compared whole and in order. kBase inside a text is replaced by the run's address before the
  // comparison.
  std::vector<std::string> alerts;
  bool asked = false;
  bool client_ran = true;
  std::vector<std::string> requests;
  const char* installed_after = "v2\n";   // null: no installed version file
  std::vector<std::string> captions;      // empty: not checked
  const char* game_data_after = nullptr;  // null: not checked
  // Paths in the working folder that must, or must not, be there afterwards.
  std::vector<std::string> present;
  std::vector<std::string> absent;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failing row would be shown as raw bytes.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

Case named(const std::string& name) {
  Case c;
  c.name = name;
  return c;
}

const std::vector<std::string> kUpToDate = {kLauncherVersionPath, kPackageVersionPath};
const std::vector<std::string> kUpdated = {kLauncherVersionPath, kPackageVersionPath, kIndexPath,
                                           kPackagePath};
const std::vector<std::string> kOnlyLauncher = {kLauncherVersionPath};

// `before`, then `path` asked for as often as a file that keeps breaking off is.
std::vector<std::string> then_tried_in_vain(std::vector<std::string> before, const char* path) {
  // One first attempt plus the retries, so the list grows by kDownloadRetries + 1 entries.
  // `before` is a copy, and the caller's list stays as it was.
  before.insert(before.end(), 1 + launcher::kDownloadRetries, path);
  return before;
}

// Builds the rows in order. `c` is used again and again: a row that only renames or adjusts it
// keeps everything the row before it set, while an assignment from a helper starts afresh. Names
// that end in a number take it from the rows added so far, so a row put in earlier shifts the
// later numbers.
std::vector<Case> cases() {
  std::vector<Case> all;
  Case c = named("first_run_installs_package_and_game_data");
  c.asked = true;
  // With nothing installed there is nothing to compare, so the package version is not asked for.
  // The index comes before the package it describes, and the shareware comes last.
  c.requests = {kLauncherVersionPath, kIndexPath, kPackagePath, kSharewarePath};
  // The extracting caption comes twice, once for the package and once for the shareware archive.
  c.captions = {kCaptionChecking, kCaptionPackage, kCaptionExtracting, kCaptionShareware,
                kCaptionExtracting};
  c.game_data_after = kSharewarePak;
  // Everything fetched stays where the next run finds it.
  c.present = {"BrindelLauncher-Win32_Version.txt", "Halvory-Win32.zip", "brindel106.zip",
               "brindel_shareware/licence.txt"};
  all.push_back(c);

  // A run over an installed package that needs no update: two version requests, no package, and
  // the version file left byte for byte as it was. Rows that expect a fetch override `requests`
  // and `installed_after`.
  auto installed = [](const std::string& name, const char* version) {
    Case i = named(name);
    i.installed = version;
    i.requests = kUpToDate;
    i.installed_after = version;
    return i;
  };
  all.push_back(installed("same_version_is_not_fetched", "v2\n"));
  // The switch forces the fetch but does not skip the question for the package version, hence
  // kUpdated with all four requests.
  c = installed("same_version_forced_is_fetched", "v2\n");
  c.args = {"-f"};
  c.requests = kUpdated;
  c.installed_after = "v2\n";
  all.push_back(c);
  // Versions are compared for equality, not order: the newer-looking "v3" is replaced by the
  // served "v2" too. A blank before the line end makes a difference, and an empty version file
  // still counts as installed, so the package version is asked for.
  for (const char* version : {"v1\n", "v3\n", "v2 \n", ""}) {
    // The version text holds blanks and line ends, which a GoogleTest name may not, so the row
    // number tells these apart. Three rows stand before this loop, so the first name ends in 3.
    c = installed(std::string("other_version_is_fetched_") + std::to_string(all.size()), version);
    c.requests = kUpdated;
    c.installed_after = "v2\n";
    all.push_back(c);
  }
  // In turn: the switch in second place, in upper case, with a trailing blank and with two dashes.
  // Each must act as no switch at all.
  for (auto args : std::vector<std::vector<std::string>>{{"x", "-f"}, {"-F"}, {"-f "}, {"--f"}}) {
    c = installed("force_switch_only_as_exact_first_argument_" + std::to_string(all.size()),
                  "v2\n");
    c.args = args;
    all.push_back(c);
  }
  // Windows line ends on either side still compare equal; only line 1 counts.
  for (auto [mine, theirs] :
       std::vector<std::pair<const char*, const char*>>{{"v2\r\n", "v2\n"},
                                                        {"v2\n", "v2\r\n"},
                                                        {"v2\n", "v2\r"},
                                                        {"v2", "v2\r\nnotes\n"},
                                                        {"v2\nold notes\n", "v2\nnew notes\n"}}) {
    // installed() also sets `installed_after` to `mine`, so an equal version must not rewrite the
    // file: "v2" without a line end stays so even when "v2\r\nnotes\n" is served.
    c = installed("line_ends_do_not_count_" + std::to_string(all.size()), mine);
    c.package_version = theirs;
    all.push_back(c);
  }

  // The run stops at the launcher's own version check. The exit code stays at its default 0 even
  // though an alert is shown and the client is not started.
  auto cannot_check = [](const std::string& name) {
    Case f = named(name);
    f.alerts = {kMessageCannotCheck};
    f.client_ran = false;
    f.requests = kOnlyLauncher;
    f.installed_after = nullptr;
    return f;
  };
  c = cannot_check("launcher_version_404");
  c.launcher_version = reply(404, "");
  all.push_back(c);
  // Still answers 404, as in the row above: a version file from an earlier run does not make up
  // for a refused request.
  c.name = "launcher_version_404_with_earlier_file";
  c.earlier_launcher_version = "3\n";
  all.push_back(c);
  c = cannot_check("launcher_version_cut_off_with_earlier_file");
  c.earlier_launcher_version = "3\n";
  c.launcher_version = reply(200, "3\r\n", Reply::Fault::kCutOff);
  // A broken-off answer is tried again, whereas the 404 above is asked for once.
  c.requests = then_tried_in_vain({}, kLauncherVersionPath);
  all.push_back(c);
  c = cannot_check("launcher_version_empty_without_earlier_file");
  c.launcher_version = reply(200, "");
  all.push_back(c);
  c = cannot_check("first_run_without_server");
  // The run gets an address that refuses connections. The fixture's server is still up but must
  // see no request.
  c.no_server = true;
  c.requests = {};
  all.push_back(c);
  // An empty body with status 200 falls back on the earlier file, here "3", and the run goes on.
  // Without that file the same answer ends in the cannot-check alert, as a row above shows.
  c = named("launcher_version_empty_reads_earlier_file");
  c.earlier_launcher_version = "3\n";
  c.launcher_version = reply(200, "");
  c.installed = "v2\n";
  c.requests = kUpToDate;
  all.push_back(c);

  // Both a higher and a lower number than 3 stop the run. The number is read from the start of the
  // body: "  -7x" gives -7, as leading blanks are skipped and reading ends at the x, and text
  // without a leading number gives 0.
  for (auto [body, latest] : std::vector<std::pair<const char*, int>>{
           {"4\n", 4}, {"2", 2}, {"<html>Moved</html>", 0}, {"  -7x", -7}}) {
    c = cannot_check("launcher_out_of_date_" + std::to_string(all.size()));
    c.launcher_version = reply(200, body);
    c.alerts = {test_support::out_of_date_message(latest, kBase)};
    all.push_back(c);
  }

  // Without a latest version the run fails, but the installed package keeps its version file.
  c = installed("package_version_missing", "v2\n");
  c.package_version = nullptr;
  c.exit_code = 1;
  c.alerts = {kMessageNoLatestVersion};
  c.client_ran = false;
  all.push_back(c);
  // Forcing does not get round the missing version: the run still asks for it and stops there.
  c.name = "package_version_missing_forced";
  c.args = {"-f"};
  all.push_back(c);

  // A first run that fails at the package: it ends before the licence question and the shareware
  // request, and leaves no version file behind.
  auto package_fails = [](const std::string& name, Archive kind, const char* message) {
    Case f = named(name);
    f.package = kind;
    f.exit_code = 1;
    f.alerts = {message};
    f.client_ran = false;
    f.requests = {kLauncherVersionPath, kIndexPath, kPackagePath};
    f.installed_after = nullptr;
    return f;
  };
  all.push_back(package_fails("package_404", Archive::kMissing, kMessageNoPackage));
  c = package_fails("package_cut_off", Archive::kCutOff, kMessageNoPackage);
  c.requests = then_tried_in_vain({kLauncherVersionPath, kIndexPath}, kPackagePath);
  all.push_back(c);
  // A body that is not the package its index describes failed as a download.
  all.push_back(package_fails("package_damaged", Archive::kDamaged, kMessageNoPackage));
  // The index served describes the good package, so this body does not match it and ends like a
  // damaged download.
  all.push_back(package_fails("package_hostile", Archive::kHostile, kMessageNoPackage));
  // A failed update leaves the installed package as it was, version file and
  // all; the next run finds it out of date and fetches the package again.
  c = package_fails("package_update_damaged", Archive::kDamaged, kMessageNoPackage);
  // Because a version is installed, the package version is asked for as well, which makes the list
  // kUpdated rather than the helper's three requests.
  c.installed = "v1\n";
  c.requests = kUpdated;
  c.installed_after = "v1\n";
  c.absent = {"Halvory-Win32.zip", "Staging"};
  all.push_back(c);

  // By now the package is in place, so `installed_after` keeps its default "v2\n": a failure over
  // the game data does not undo the package.
  auto game_data_fails = [](const std::string& name, const char* message) {
    Case f = named(name);
    f.exit_code = 1;
    f.alerts = {message};
    f.asked = true;
    f.client_ran = false;
    f.requests = {kLauncherVersionPath, kIndexPath, kPackagePath, kSharewarePath};
    return f;
  };
  // Declining stops the run before the shareware archive is requested.
  c = game_data_fails("question_declined", kMessageExiting);
  c.answer = false;
  c.requests = {kLauncherVersionPath, kIndexPath, kPackagePath};
  all.push_back(c);
  c = game_data_fails("shareware_404", kMessageNoShareware);
  c.shareware = Archive::kMissing;
  all.push_back(c);
  c.name = "shareware_cut_off";
  c.shareware = Archive::kCutOff;
  c.requests = then_tried_in_vain({kLauncherVersionPath, kIndexPath, kPackagePath}, kSharewarePath);
  all.push_back(c);
  // The archive arrives, so it is asked for once and fails only when unpacked, with another
  // message than a failed download.
  c = game_data_fails("shareware_damaged", kMessagePakError);
  c.shareware = Archive::kDamaged;
  c.absent = {"brindel106.zip"};  // so that the next run fetches it again
  all.push_back(c);
  // Here the shareware archive is good and stays for a later run. The missing id1 folder must not
  // be created to make room for the game data.
  c = game_data_fails("package_without_game_data_folder", kMessagePakError);
  c.package = Archive::kNoGameDataFolder;
  c.present = {"brindel106.zip"};
  c.absent = {"Halvory/id1"};
  all.push_back(c);

  // The archive on disk spares the question and the download, but the game data is still installed
  // from it: the success check below looks for pak0.pak.
  c = named("shareware_present_is_not_fetched_or_asked");
  c.shareware_present = true;
  c.requests = {kLauncherVersionPath, kIndexPath, kPackagePath};
  all.push_back(c);
  // An up-to-date package does not end the work: missing game data is restored from the archive on
  // disk with no request beyond the two version files.
  c = installed("game_data_deleted_is_installed_again", "v2\n");
  c.game_data_installed = false;
  c.shareware_present = true;
  c.game_data_after = kSharewarePak;
  all.push_back(c);
  // Everything was installed, so a client that fails to start gives neither an alert nor an exit
  // code other than 0.
  c = named("client_that_cannot_start_ends_quietly");
  c.package = Archive::kClientNotAProgram;
  c.asked = true;
  c.client_ran = false;
  c.requests = {kLauncherVersionPath, kIndexPath, kPackagePath, kSharewarePath};
  all.push_back(c);
  return all;
}

class LauncherSequenceTest : public ::testing::TestWithParam<Case> {};

// Lays out the start folder, sets up the server, runs the sequence once and compares all that can
// be seen from outside. Each row has its own fixture, so request lists and files do not carry
// over.
TEST_P(LauncherSequenceTest, EndsAsExpected) {
  const Case& c = GetParam();
  LauncherFixture f;
  if (c.installed != nullptr)
    f.install_package(c.installed, c.game_data_installed);
  // Needed when nothing is installed, since the files below are written into this folder; where it
  // exists already the call does nothing.
  fs::create_directories(f.working());
  if (c.earlier_launcher_version != nullptr) {
    std::ofstream(f.working() / "BrindelLauncher-Win32_Version.txt") << c.earlier_launcher_version;
  }
  if (c.shareware_present) {
    std::ofstream(f.working() / "brindel106.zip", std::ios::binary) << f.shareware_zip();
  }
  f.server().set(kLauncherVersionPath, c.launcher_version);
  if (c.package_version != nullptr)
    f.server().set(kPackageVersionPath, reply(200, c.package_version));
  // Always the v2 package, whatever version text the row serves.
  f.serve_package("v2\n", c.package);
  f.serve_archive(kSharewarePath, c.shareware, f.shareware_zip());

  const std::string base = c.no_server ? test_support::refused_url() : f.server().base_url();
  test_support::SequenceRun run(f.start(), base, f.options());
  run.args = c.args;
  run.answer = c.answer;
  const SequenceResult ui = run_sequence(run);

  EXPECT_EQ(ui.exit_code, c.exit_code);
  // A copy, because the parameter is const and the address is known only now.
  std::vector<std::string> alerts = c.alerts;
  for (std::string& alert : alerts) {
    if (alert.find(kBase) != std::string::npos)
      alert.replace(alert.find(kBase), std::string(kBase).size(), base);
  }
  EXPECT_EQ(ui.alerts, alerts);
  EXPECT_EQ(ui.questions.size(), c.asked ? 1u : 0u);
  // Holds for failing runs as well as for good ones.
  EXPECT_EQ(ui.schemes_selected, 1);
  EXPECT_FALSE(ui.busy_at_end);
  if (!c.captions.empty()) {
    EXPECT_EQ(ui.captions, c.captions);
  }
  EXPECT_EQ(f.server().requests(), c.requests);
  EXPECT_EQ(file_content(f.record()), c.client_ran ? Content(f.expected_record()) : std::nullopt);
  EXPECT_EQ(file_content(f.package() / "Version.txt"),
            c.installed_after != nullptr ? Content(c.installed_after) : std::nullopt);
  // Exit code 0 alone does not mean success, since a failed version check ends with 0 and an
  // alert. Only a run without alerts must have left the game data in place.
  if (c.exit_code == 0 && c.alerts.empty()) {
    EXPECT_TRUE(fs::exists(f.package() / "id1" / "pak0.pak"));
  }
  if (c.game_data_after != nullptr) {
    EXPECT_EQ(file_content(f.package() / "id1" / "pak0.pak"), c.game_data_after);
  }
  for (const std::string& path : c.present) EXPECT_TRUE(fs::exists(f.working() / path)) << path;
  for (const std::string& path : c.absent) EXPECT_FALSE(fs::exists(f.working() / path)) << path;
  // The last three checks apply to every row, whatever it serves.
  EXPECT_FALSE(fs::exists(f.package() / "id1" / "pak0.pak.part"));
  EXPECT_FALSE(fs::exists(f.root() / "escape.txt"));
  EXPECT_FALSE(fs::exists(f.working() / "unzip.exe"));
}

// A second launcher started in the same folder while the first runs leaves
// everything to it; the lock's file alone, as a killed run leaves it, blocks
// nothing.
TEST(LauncherLockTest, SecondLauncherInTheSameFolderTouchesNothing) {
  LauncherFixture f;
  f.server().set(kLauncherVersionPath, reply(200, "3\n"));
  f.serve_package("v2\n", Archive::kGood);
  f.serve_archive(kSharewarePath, Archive::kGood, f.shareware_zip());
  fs::create_directories(f.working());
  const fs::path lock_file = f.working() / "brindellauncher.lock";
  {
    // The test itself plays the first launcher. `first` lives until the end of this block, and the
    // run after the block relies on the lock being free again.
    const platform::RunLockAttempt first = platform::take_run_lock(lock_file.string().c_str());
    ASSERT_EQ(first.state, platform::RunLockState::kTaken);
    // Listed after the lock is taken, so that the lock file is in both lists. Only paths are
    // compared, not contents.
    std::vector<fs::path> before;
    for (const auto& entry : fs::recursive_directory_iterator(f.start()))
      before.push_back(entry.path());
    const SequenceResult second = run_sequence({f.start(), f.server().base_url(), f.options()});
    EXPECT_EQ(second.exit_code, 0);
    EXPECT_EQ(second.alerts, std::vector<std::string>{test_support::kMessageAlreadyRunning});
    // Not even the launcher version is requested, so the lock must be tried before anything is
    // asked of the server.
    EXPECT_EQ(f.server().requests(), std::vector<std::string>{});
    std::vector<fs::path> after;
    for (const auto& entry : fs::recursive_directory_iterator(f.start()))
      after.push_back(entry.path());
    EXPECT_EQ(after, before);
    EXPECT_EQ(fs::file_size(lock_file), 0u);
  }
  // Makes sure the next run really meets a leftover lock file; otherwise its success would prove
  // nothing.
  ASSERT_TRUE(fs::exists(lock_file));
  const SequenceResult next = run_sequence({f.start(), f.server().base_url(), f.options()});
  EXPECT_EQ(next.exit_code, 0);
  EXPECT_EQ(file_content(f.record()), Content(f.expected_record()));
}

// While it waits to try again, the indicator says so, and when; then it
// shows its own caption again.
TEST(LauncherRetryCaptionTest, TellsOfEveryRetryOfAFailingPackage) {
  LauncherFixture f;
  f.server().set(kLauncherVersionPath, reply(200, "3\n"));
  // The index is good, so the run gets as far as the package itself. No package version is served,
  // because a first run does not ask for it.
  f.serve_index(f.package_zip("v2\n", Archive::kGood));
  // Unlike a 404, a 503 is tried again.
  f.server().set(kPackagePath, reply(503, "busy"));
  const SequenceResult ui = run_sequence({f.start(), f.server().base_url(), f.options()});

  EXPECT_EQ(ui.exit_code, 1);
  EXPECT_EQ(ui.alerts, std::vector<std::string>{kMessageNoPackage});
  // Two captions for each retry, the waiting one and then the indicator's own. It has to be an
  // ASSERT, as the loop indexes the list up to this size.
  ASSERT_EQ(ui.retitles.size(), 2u * launcher::kDownloadRetries);
  for (int retry = 1; retry <= launcher::kDownloadRetries; ++retry) {
    // Retry 1 uses entries 0 and 1, retry 2 entries 2 and 3, and so on.
    const std::string& waiting = ui.retitles[2 * (retry - 1)];
    // The seconds follow the clock; the caption holds no other digits.
    const std::size_t digits = waiting.find_first_of("0123456789");
    ASSERT_NE(digits, std::string::npos) << waiting;
    // stoll stops at the first character that is no digit. The expected caption is then built with
    // the seconds just read, so all the rest of the text is compared exactly.
    const long long seconds = std::stoll(waiting.substr(digits));
    EXPECT_EQ(waiting, test_support::retry_caption(kCaptionPackage, seconds, retry, 4));
    EXPECT_EQ(ui.retitles[2 * (retry - 1) + 1], kCaptionPackage);
  }
}

// A server that stops offering the index: the update goes by the archive
// alone, and the installed index of the earlier package goes with it, so
// that no later update removes files by what that package held. A file the
// new package dropped stays, as nothing vouches that it is the package's.
TEST(LauncherUnindexedTest, UpdateWithoutAnIndexLeavesNoInstalledIndex) {
  LauncherFixture f;
  f.server().set(kLauncherVersionPath, reply(200, "3\n"));
  f.serve_archive(kSharewarePath, Archive::kGood, f.shareware_zip());
  std::vector<test_support::ZipEntry> v1 = f.package_entries("v1\n", Archive::kGood);
  v1.push_back(test_support::file_entry("Halvory/dropped.txt", "of v1"));
  const std::string v1_zip = test_support::zip_bytes(v1);
  f.serve_index(v1_zip);
  f.serve_archive(kPackagePath, Archive::kGood, v1_zip);
  f.server().set(kPackageVersionPath, reply(200, "v1\n"));
  ASSERT_EQ(run_sequence({f.start(), f.server().base_url(), f.options()}).exit_code, 0);
  ASSERT_EQ(fs::exists(f.working() / "Installed_Index.txt"),
            test_support::serves_index_to_keyless());

  f.server().remove(kIndexPath);
  f.serve_archive(kPackagePath, Archive::kGood, f.package_zip("v2\n", Archive::kGood));
  f.server().set(kPackageVersionPath, reply(200, "v2\n"));
  const SequenceResult run = run_sequence({f.start(), f.server().base_url(), f.options()});

  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(run.alerts.empty());
  EXPECT_EQ(file_content(f.package() / "Version.txt"), Content("v2\n"));
  EXPECT_EQ(file_content(f.package() / "dropped.txt"), Content("of v1"));
  EXPECT_FALSE(fs::exists(f.working() / "Installed_Index.txt"));
  EXPECT_FALSE(fs::exists(f.working() / "Staging"));
  EXPECT_NE(f.support_log().find("package index \"Halvory-Win32_Index.txt\" not on the server"),
            std::string::npos)
      << f.support_log();
}

// An archive that cannot be unpacked whole, with no index to hold it to,
// failed as a download: it is removed and the installed package stays.
TEST(LauncherUnindexedTest, DamagedArchiveWithoutAnIndexIsAFailedDownload) {
  LauncherFixture f;
  f.server().set(kLauncherVersionPath, reply(200, "3\n"));
  f.server().set(kPackageVersionPath, reply(200, "v2\n"));
  f.server().remove(kIndexPath);
  std::string damaged = f.package_zip("v2\n", Archive::kGood);
  // Into the client's data, by far the largest entry: its CRC-32 fails.
  damaged[damaged.size() / 2] = static_cast<char>(~damaged[damaged.size() / 2]);
  f.serve_archive(kPackagePath, Archive::kGood, damaged);
  f.install_package("v1\n", true);
  const SequenceResult run = run_sequence({f.start(), f.server().base_url(), f.options()});

  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.alerts, std::vector<std::string>{kMessageNoPackage});
  EXPECT_EQ(file_content(f.package() / "Version.txt"), Content("v1\n"));
  EXPECT_FALSE(fs::exists(f.working() / "Halvory-Win32.zip"));
  EXPECT_FALSE(fs::exists(f.working() / "Staging"));
}

// Names beyond ASCII, as the package index and the archive give them in
// UTF-8: accented Latin, Greek and CJK, alone and mixed in folders.
struct NamedFile {
  const char* name;  // below "Halvory/"
  const char* v1;    // its content in v1; null: not in v1
  const char* v2;    // its content in v2; null: dropped by v2
};

const NamedFile kNamedFiles[] = {
    {"données.txt", "accents", "accents"},
    {"Ελληνικά/αρχείο.txt", "greek", "greek, changed"},
    {"漢字/中文.txt", "cjk", "cjk"},
    {"Größe/ελληνικά 漢字/ß€.bin", "mixed", "mixed"},
    {"Ελληνικά/παλιό.txt", "dropped", nullptr},
    {"漢字/新しい.txt", nullptr, "added"},
};

std::vector<test_support::ZipEntry> named_package(const LauncherFixture& f,
                                                  const std::string& version) {
  std::vector<test_support::ZipEntry> entries = f.package_entries(version, Archive::kGood);
  for (const char* folder : {"Ελληνικά/", "漢字/", "Größe/", "Größe/ελληνικά 漢字/"})
    entries.push_back(test_support::folder_entry(std::string("Halvory/") + folder));
  for (const NamedFile& file : kNamedFiles) {
    const char* content = version == "v1\n" ? file.v1 : file.v2;
    if (content != nullptr)
      entries.push_back(test_support::file_entry(std::string("Halvory/") + file.name, content));
  }
  return entries;
}

// Installed and updated byte for byte under their own names; a file the
// update dropped is removed where the index vouches for what the earlier
// package held, and stays where the archive came alone.
TEST(LauncherNamesTest, NamesBeyondAsciiAreInstalledUpdatedAndDropped) {
  LauncherFixture f;
  f.server().set(kLauncherVersionPath, reply(200, "3\n"));
  f.serve_archive(kSharewarePath, Archive::kGood, f.shareware_zip());
  for (const char* version : {"v1\n", "v2\n"}) {
    const std::string zip = test_support::zip_bytes(named_package(f, version));
    f.serve_index(zip);
    f.serve_archive(kPackagePath, Archive::kGood, zip);
    f.server().set(kPackageVersionPath, reply(200, version));
    const SequenceResult run = run_sequence({f.start(), f.server().base_url(), f.options()});
    ASSERT_EQ(run.exit_code, 0) << version << f.support_log();
    EXPECT_EQ(file_content(f.package() / "Version.txt"), Content(version));
    for (const NamedFile& file : kNamedFiles) {
      const bool second = std::string(version) == "v2\n";
      const char* content = second ? file.v2 : file.v1;
      const fs::path installed = f.package() / fs::u8path(file.name);
      if (content != nullptr) {
        EXPECT_EQ(file_content(installed), Content(content)) << version << file.name;
      } else if (second && file.v1 != nullptr) {
        EXPECT_EQ(fs::exists(installed), !test_support::serves_index_to_keyless()) << file.name;
      } else {
        EXPECT_FALSE(fs::exists(installed)) << version << file.name;
      }
    }
  }
}

// The row's name becomes the test's name, so it must be unique and made only of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Runs, LauncherSequenceTest, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& run) { return run.param.name; });

}  // namespace
}  // namespace launcher_test
