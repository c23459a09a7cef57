// Unpacking and copying on Windows. extract_archive, where a backslash and a
// drive letter make a path too: entries that would leave the folder that way
// write nothing outside it. The package installation and the game data copy,
// where a plain rename refuses to replace a file that is there.
#include <gtest/gtest.h>
#include <process.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "copy_file.h"
#include "describe_zip.h"
#include "extract_archive.h"
#include "file_content.h"
#include "package_install.h"
#include "zip_maker.h"

namespace launcher_test {
namespace {

namespace fs = std::filesystem;
using test_support::file_content;
using test_support::file_entry;
using test_support::folder_entry;
using test_support::write_zip;
using test_support::ZipEntry;

// Each test gets its own scratch folder, root_, which should hold just archive.zip and dest_;
// anything else found there has escaped extraction, which is how outside() spots it. The tests
// switch the current folder to dest_ while they unpack, so original_ has to be put back
// afterwards.
class ExtractArchiveWin32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep runs in parallel apart: process 4120 running
    // PackageUnpacksIntoItsFolders gets
    // "extract_archive_win32_test_4120_PackageUnpacksIntoItsFolders".
    root_ = fs::temp_directory_path() /
            ("extract_archive_win32_test_" + std::to_string(_getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A process id can come round again, and leftovers of that earlier run would show up in
    // outside().
    fs::remove_all(root_);
    // The assignment inside the call sets dest_ first; creating it makes root_ as well.
    fs::create_directories(dest_ = root_ / "dest");
    original_ = fs::current_path();
  }
  void TearDown() override {
    // An ASSERT that fails between two installs leaves the test with dest_ still current, and
    // Windows does not remove a folder that is a process's current one.
    fs::current_path(original_);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // The archive lies beside the extraction folder, not in it.
  bool extract(const std::vector<ZipEntry>& entries) {
    // extract_archive() is told no destination, so the current folder decides where entries land.
    // The archive path is built from root_ to stay valid after the switch to dest_.
    const fs::path zip = root_ / "archive.zip";
    write_zip(zip, entries);
    fs::current_path(dest_);
    const bool whole = launcher::extract_archive(zip.string().c_str());
    // Going back at once lets the caller delete and recreate dest_ before its next case.
    fs::current_path(original_);
    return whole;
  }
  // Lists the direct children of root_ without descending. That is enough here, since the cases
  // that aim at root_ would put their file directly in it.
  std::vector<std::string> outside() const {
    std::vector<std::string> found;
    for (const fs::directory_entry& e : fs::directory_iterator(root_)) {
      if (e.path().filename() != "archive.zip" && e.path() != dest_)
        found.push_back(e.path().string());
    }
    return found;
  }

  fs::path original_, root_, dest_;
};

TEST_F(ExtractArchiveWin32Test, BackslashesAndDrivesLeadNowhereOutside) {
  // The process id keeps the name from matching an unrelated file at the root of the drive, which
  // the test deletes before each case.
  const std::string unique = "escape_" + std::to_string(_getpid()) + ".txt";
  // The added backslash matters: "C:" joined with a name is relative to the drive's current
  // folder, while "C:\" joined with it gives the root, as in "C:\escape_4120.txt".
  const fs::path drive_root = fs::path(dest_.root_name().string() + "\\") / unique;
  struct Case {
    const char* name;
    std::string path;
  };
  // In "sub\..\..\" the first ".." only undoes "sub" and the second climbs from dest_ to root_. A
  // leading backslash without a drive means the root of the current drive, which is dest_'s
  // because extract() makes dest_ current.
  const std::vector<Case> cases = {
      {"dot_dot", "..\\" + unique},
      {"dot_dot_inside_path", "sub\\..\\..\\" + unique},
      {"mixed_separators", "sub/..\\../" + unique},
      {"absolute_with_drive", (root_ / unique).string()},
      {"root_of_the_drive", "\\" + unique},
      {"drive_letter_with_slash", drive_root.generic_string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with an empty dest_ and without an earlier case's escaped file, so a
    // failure belongs to the case named in the trace.
    fs::remove_all(dest_);
    fs::create_directory(dest_);
    fs::remove(root_ / unique);
    fs::remove(drive_root);
    // The bad entry comes first on purpose: the call must report failure, yet go on to unpack the
    // ordinary entry behind it.
    EXPECT_FALSE(extract({file_entry(c.path, "x"), file_entry("ordinary.txt", "kept")}));
    EXPECT_EQ(outside(), std::vector<std::string>{});
    // outside() looks only into root_, so a file at the root of the drive needs a check of its
    // own.
    EXPECT_FALSE(fs::exists(drive_root));
    EXPECT_EQ(file_content(dest_ / "ordinary.txt"), "kept");
  }
}

TEST_F(ExtractArchiveWin32Test, PackageUnpacksIntoItsFolders) {
  ASSERT_TRUE(extract({folder_entry("Halvory/"), folder_entry("Halvory/id1/"),
                       file_entry("Halvory/brindelclient.exe", "client"),
                       file_entry("Halvory/Version.txt", "1.0\r\n")}));
  // The entries are named with forward slashes; finding them with backslashes shows that these
  // became real folder levels.
  EXPECT_EQ(file_content(dest_ / "Halvory\\brindelclient.exe"), "client");
  EXPECT_EQ(file_content(dest_ / "Halvory\\Version.txt"), "1.0\r\n");
  EXPECT_TRUE(fs::is_directory(dest_ / "Halvory\\id1"));
}

// Installs 1.0 and then 2.0 from the same archive path into the same folder, so the second run
// meets existing files, among them one that neither package lists.
TEST_F(ExtractArchiveWin32Test, PackageUpdateReplacesFilesThatAreThere) {
  const fs::path zip = root_ / "archive.zip";
  const auto package = [](const std::string& version, const std::string& client) {
    return std::vector<ZipEntry>{folder_entry("Halvory/"),
                                 file_entry("Halvory/Version.txt", version),
                                 file_entry("Halvory/brindelclient.exe", client),
                                 file_entry("Halvory/id1/config.cfg", "bind q quit\r\n")};
  };
  // install_package() is called here without the extract() helper, so the test itself makes dest_
  // current, and it stays so for both installs.
  fs::current_path(dest_);
  write_zip(zip, package("1.0\r\n", "old client"));
  ASSERT_TRUE(launcher::install_package(zip.string().c_str(), publish::describe_zip(zip)));
  // This has to follow the first install, which creates Halvory\id1; an ofstream makes no folders.
  std::ofstream(dest_ / "Halvory\\id1\\pak0.pak", std::ios::binary) << "game data";
  write_zip(zip, package("2.0\r\n", "new client"));
  // The result is kept instead of asserted here, so that the current folder is restored before a
  // failure can leave the test.
  const bool installed = static_cast<bool>(
      launcher::install_package(zip.string().c_str(), publish::describe_zip(zip)));
  fs::current_path(original_);

  ASSERT_TRUE(installed);
  EXPECT_EQ(file_content(dest_ / "Halvory\\brindelclient.exe"), "new client");
  EXPECT_EQ(file_content(dest_ / "Halvory\\Version.txt"), "2.0\r\n");
  EXPECT_EQ(file_content(dest_ / "Halvory\\id1\\pak0.pak"), "game data");
  EXPECT_FALSE(fs::exists(dest_ / "Staging"));
  EXPECT_FALSE(fs::exists(dest_ / "Halvory\\Version.txt.part"));
}

// Names beyond ASCII reach the files they name, by the index's road (the
// staging engine) and by the archive library's (an archive without an
// index): accented Latin, which the code page holds, and Greek and CJK,
// which it does not; an update changes one and drops one.
TEST_F(ExtractArchiveWin32Test, NamesBeyondAsciiAreInstalledUnderTheirOwnNames) {
  // Version "2.0\n" selects the second package: données.txt changes from "é" to "changed" and
  // παλιό.txt is left out. The other names and contents stay the same.
  const auto package = [](const std::string& version) {
    const bool second = version == "2.0\n";
    std::vector<ZipEntry> entries = {folder_entry("Halvory/"),
                                     folder_entry("Halvory/Ελληνικά/"),
                                     folder_entry("Halvory/漢字/"),
                                     file_entry("Halvory/données.txt", second ? "changed" : "é"),
                                     file_entry("Halvory/Ελληνικά/αρχείο.txt", "greek"),
                                     file_entry("Halvory/漢字/中文 ß€.txt", "cjk")};
    if (!second)
      entries.push_back(file_entry("Halvory/漢字/παλιό.txt", "dropped"));
    entries.push_back(file_entry("Halvory/Version.txt", version));
    return entries;
  };
  for (const bool indexed : {true, false}) {
    SCOPED_TRACE(indexed ? "indexed" : "archive alone");
    fs::remove_all(dest_);
    fs::create_directory(dest_);
    const fs::path zip = root_ / "archive.zip";
    fs::current_path(dest_);
    bool installed = true;
    for (const char* version : {"1.0\n", "2.0\n"}) {
      write_zip(zip, package(version));
      // The && skips the second install once the first has failed; the ASSERT waits until the
      // current folder is restored.
      installed = installed &&
                  (indexed ? static_cast<bool>(launcher::install_package(
                                 zip.string().c_str(), publish::describe_zip(zip)))
                           : static_cast<bool>(launcher::install_unindexed(zip.string().c_str())));
    }
    fs::current_path(original_);
    ASSERT_TRUE(installed);
    const fs::path halvory = dest_ / "Halvory";
    // u8path() reads the name as UTF-8 whatever the code page is, so the lookup does not depend on
    // the conversion under test.
    EXPECT_EQ(file_content(halvory / fs::u8path("données.txt")), "changed");
    EXPECT_EQ(file_content(halvory / fs::u8path("Ελληνικά/αρχείο.txt")), "greek");
    EXPECT_EQ(file_content(halvory / fs::u8path("漢字/中文 ß€.txt")), "cjk");
    EXPECT_EQ(file_content(halvory / "Version.txt"), "2.0\n");
    // Only the index vouches for what the earlier package held.
    EXPECT_EQ(fs::exists(halvory / fs::u8path("漢字/παλιό.txt")), !indexed);
    // Comparing the full listing also catches a garbled duplicate beside a correctly named file,
    // which the lookups above would miss. Both lists are sorted because directory iteration has no
    // fixed order.
    std::vector<std::string> names;
    for (const fs::directory_entry& item : fs::recursive_directory_iterator(halvory))
      names.push_back(item.path().lexically_relative(halvory).generic_u8string());
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = {"Version.txt",         "données.txt", "Ελληνικά",
                                         "Ελληνικά/αρχείο.txt", "漢字",        "漢字/中文 ß€.txt"};
    if (!indexed)
      expected.push_back("漢字/παλιό.txt");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected) << "no other spelling of a name was made";
  }
}

// The old content is shorter than the new and differs from it, so the comparison fails if the old
// file stays. No .part file may remain after success.
TEST_F(ExtractArchiveWin32Test, GameDataCopyReplacesAFileThatIsThere) {
  const fs::path source = root_ / "pak0.pak";
  const fs::path destination = dest_ / "pak0.pak";
  std::ofstream(source, std::ios::binary) << "new game data";
  std::ofstream(destination, std::ios::binary) << "old";
  EXPECT_TRUE(launcher::copy_file_into_place(source, destination));
  EXPECT_EQ(file_content(destination), "new game data");
  EXPECT_FALSE(fs::exists(dest_ / "pak0.pak.part"));
}

}  // namespace
}  // namespace launcher_test
