/*
 * Prepares the folders, archives and server replies that a launcher test starts from, and reads
 * back what a run left. The constructor loads the bytes of record_child, which serve as the client
 * both in the packages built here and in the installation written straight to disk. RECORD_FILE
 * tells that client where to write, and expect_installed compares its record along with the exit
 * code and the version file. Archives are built in memory from lists of entries, and serve_archive
 * then decides how the server hands them out.
 */
#include "launcher_fixture.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "file_content.h"
#include "fixed_names.h"
#include "installation_group.h"
#include "package_index_file.h"

namespace launcher_test {

namespace fs = std::filesystem;
using test_support::file_entry;
using test_support::folder_entry;
using test_support::zip_bytes;
using test_support::ZipEntry;

constexpr std::chrono::milliseconds kRetryPause{1};

LauncherFixture::LauncherFixture() {
  const std::optional<std::string> client = test_support::file_content(RECORD_CHILD_PATH);
  if (!client)
    throw std::runtime_error("record_child is not built");
  client_bytes_ = *client;
  fs::create_directory(start());
  // Set for the whole process, so that the programs a test starts inherit it; the destructor
  // clears it again. Two fixtures alive at once would share the one variable.
  setenv("RECORD_FILE", record().c_str(), 1);
  // Failures are still tried again, without the pauses that a person waits.
  options_.retry.first_pause = kRetryPause;
}

LauncherFixture::~LauncherFixture() {
  unsetenv("RECORD_FILE");
}

std::string LauncherFixture::expected_record() const {
  // Compared as a whole text: the client must run in the package folder with its bare name as sole
  // argument. As it appends to the record, a second start would fail the comparison too.
  return "cwd=" + package().string() + "\nargc=1\nargv[0]=brindelclient.exe\n";
}

std::string LauncherFixture::support_log() const {
  return test_support::file_content(working() / "brindellauncher.log").value_or("");
}

void LauncherFixture::set_group(unsigned group) const {
  std::filesystem::create_directories(working());
  std::ofstream(working() / launcher::kInstallationGroupName, std::ios::binary) << group << "\n";
}

std::optional<unsigned> LauncherFixture::group() const {
  const std::optional<std::string> text =
      test_support::file_content(working() / launcher::kInstallationGroupName);
  if (!text)
    return std::nullopt;
  return launcher::parse_installation_group(*text);
}

void LauncherFixture::expect_installed(const test_support::SequenceResult& result,
                                       const std::string& version) const {
  EXPECT_EQ(result.exit_code, 0) << (result.alerts.empty() ? "" : result.alerts.front());
  EXPECT_EQ(test_support::file_content(package() / "Version.txt"), version);
  EXPECT_EQ(test_support::file_content(record()), expected_record());
}

std::vector<ZipEntry> LauncherFixture::package_entries(const std::string& version,
                                                       Archive kind) const {
  // The kinds that concern only the transfer, such as kCutOff, get the same entries as kGood;
  // serve_archive makes the difference for them.
  std::vector<ZipEntry> entries = {folder_entry("Halvory/"),
                                   file_entry("Halvory/Version.txt", version)};
  if (kind != Archive::kNoGameDataFolder) {
    entries.push_back(folder_entry("Halvory/id1/"));
    entries.push_back(file_entry("Halvory/id1/config.cfg", "bind q quit\n"));
  }
  entries.push_back(
      file_entry("Halvory/brindelclient.exe",
                 kind == Archive::kClientNotAProgram ? "not a program" : client_bytes_, 0755));
  if (kind == Archive::kHostile)
    entries.push_back(file_entry("../../escape.txt", "escaped"));
  return entries;
}

std::string LauncherFixture::package_zip(const std::string& version, Archive kind) const {
  return zip_bytes(package_entries(version, kind));
}

std::string LauncherFixture::shareware_zip() {
  return zip_bytes({folder_entry("brindel_shareware/"), folder_entry("brindel_shareware/id1/"),
                    file_entry("brindel_shareware/id1/pak0.pak", kSharewarePak),
                    file_entry("brindel_shareware/licence.txt", "read me")});
}

void LauncherFixture::serve_archive(const char* path, Archive kind, const std::string& good) {
  test_support::Reply reply;
  reply.body = good;
  switch (kind) {
    case Archive::kMissing:
      // Returns without setting a reply, so an archive served earlier under this path is gone as
      // well.
      server_.remove(path);
      return;
    case Archive::kCutOff:
      reply.fault = test_support::Reply::Fault::kCutOff;
      break;
    case Archive::kDamaged:
      reply.body = "<html>this is no zip archive</html>";
      break;
    default:
      break;
  }
  server_.set(path, reply);
}

void LauncherFixture::serve_package(const std::string& version, Archive kind) {
  // The index of a hostile package is made from the good one, so it does not list the entry that
  // climbs out.
  serve_index(package_zip(version, kind == Archive::kHostile ? Archive::kGood : kind));
  serve_archive(kPackagePath, kind, package_zip(version, kind));
}

void LauncherFixture::serve_index(const std::string& zip) {
  if (!test_support::serves_index_to_keyless()) {
    // Takes away an index that an earlier call may have set, so that none is left over.
    server_.remove(kIndexPath);
    return;
  }
  test_support::Reply reply;
  reply.body = test_support::package_index_text(zip);
  server_.set(kIndexPath, reply);
}

void LauncherFixture::install_package(const std::string& version, bool with_game_data) const {
  // The id1 folder is made even without game data; with_game_data decides only about pak0.pak. No
  // installed index or record is written.
  fs::create_directories(package() / "id1");
  std::ofstream(package() / "Version.txt", std::ios::binary) << version;
  std::ofstream(package() / "brindelclient.exe", std::ios::binary) << client_bytes_;
  // A file made by a stream has no execute permission, and the launcher has to start this one.
  fs::permissions(package() / "brindelclient.exe", fs::perms::owner_all | fs::perms::group_exec);
  if (with_game_data)
    std::ofstream(package() / "id1" / "pak0.pak") << "installed game data";
}

}  // namespace launcher_test
