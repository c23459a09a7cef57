// install_package against real archives and their package index over an
// installed package: an update replaces what the archive holds, removes what
// the package no longer has and keeps everything else; any failure before
// the moves (an archive that differs from its index, an entry that cannot
// take its place) leaves the package exactly as it was; what a killed
// installation leaves is found and removed.
#include "package_install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "current_folder_guard.h"
#include "file_content.h"
#include "folder_tree.h"
#include "package_index_file.h"
#include "temp_dir.h"
#include "test_data.h"
#include "zip_maker.h"

namespace fault_test {
namespace {

namespace fs = std::filesystem;
using test_support::CurrentFolderGuard;
using test_support::file_content;
using test_support::file_entry;
using test_support::folder_entry;
using test_support::link_entry;
using test_support::TempDir;
using test_support::ZipEntry;

constexpr const char* kMiddle = "Halvory/data/middle.bin";

std::vector<ZipEntry> package(const std::string& version, const std::string& data) {
  return {folder_entry("Halvory/"),
          file_entry("Halvory/Version.txt", version),
          file_entry("Halvory/brindelclient.exe", "client " + data, 0755),
          folder_entry("Halvory/id1/"),
          folder_entry("Halvory/data/"),
          file_entry("Halvory/data/first.txt", "first " + data),
          file_entry(kMiddle, test_support::incompressible_bytes(64 * 1024, 1) + data),
          file_entry("Halvory/data/last.txt", "last " + data)};
}

class PackageInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(working_);
    install(package("v1\n", "one"));
    // What the client and the game data step write into the package folder.
    std::ofstream(working_ / "Halvory/id1/pak0.pak") << "game data";
    std::ofstream(working_ / "Halvory/settings.cfg") << "the participant's settings";
  }

  // Installs `entries` held to their own index.
  launcher::InstallResult install(const std::vector<ZipEntry>& entries) {
    test_support::write_zip(zip_, entries);
    index_ = test_support::package_index_of(zip_);
    return install_file();
  }
  // Installs `entries` (or the bytes `body`) held to the index of `listed`.
  launcher::InstallResult install_in_place_of(const std::vector<ZipEntry>& listed,
                                              const std::vector<ZipEntry>& entries,
                                              const std::string& body = {}) {
    test_support::write_zip(zip_, listed);
    index_ = test_support::package_index_of(zip_);
    if (body.empty())
      test_support::write_zip(zip_, entries);
    else
      std::ofstream(zip_, std::ios::binary | std::ios::trunc) << body;
    return install_file();
  }
  launcher::InstallResult install_file() {
    CurrentFolderGuard in(working_);
    return launcher::install_package(zip_.string().c_str(), index_);
  }
  // Everything beside the working folder and the archive.
  std::vector<std::string> outside() const {
    std::vector<std::string> found;
    for (const fs::directory_entry& e : fs::directory_iterator(root_.path())) {
      if (e.path() != zip_ && e.path() != working_)
        found.push_back(e.path().string());
    }
    return found;
  }
  void expect_no_leftovers() const {
    EXPECT_FALSE(fs::exists(working_ / "Staging"));
    EXPECT_FALSE(fs::exists(working_ / "Halvory/Version.txt.part"));
  }

  TempDir root_;
  fs::path working_ = root_.path() / "working";
  fs::path zip_ = root_.path() / "archive.zip";
  launcher::PackageIndex index_;
};

using End = launcher::InstallResult::End;

TEST_F(PackageInstallTest, UpdateReplacesWhatTheArchiveHoldsAndKeepsTheRest) {
  std::vector<ZipEntry> v2 = package("v2\n", "two");
  // The version file first, as a packer may put it; a folder new in v2.
  v2.erase(v2.begin() + 1);
  v2.insert(v2.begin(), file_entry("Halvory/Version.txt", "v2\n"));
  v2.push_back(file_entry("Halvory/new/deeper/added.txt", "added"));
  ASSERT_TRUE(install(v2));

  for (const ZipEntry& entry : v2) {
    if (entry.kind == ZipEntry::Kind::kFile) {
      EXPECT_TRUE(file_content(working_ / entry.path) == entry.data) << entry.path;
    }
  }
  EXPECT_EQ(file_content(working_ / "Halvory/id1/pak0.pak"), "game data");
  EXPECT_EQ(file_content(working_ / "Halvory/settings.cfg"), "the participant's settings");
  struct stat status {};
  ASSERT_EQ(stat((working_ / "Halvory/brindelclient.exe").c_str(), &status), 0);
  EXPECT_NE(status.st_mode & S_IXUSR, 0u);
  EXPECT_EQ(outside(), std::vector<std::string>{});
  expect_no_leftovers();
}

TEST_F(PackageInstallTest, ArchiveWithoutVersionFileLeavesThePackageUnmarked) {
  std::vector<ZipEntry> v2 = package("", "two");
  v2.erase(v2.begin() + 1);
  ASSERT_TRUE(install(v2));
  EXPECT_EQ(file_content(working_ / "Halvory/data/last.txt"), "last two");
  EXPECT_FALSE(fs::exists(working_ / "Halvory/Version.txt"))
      << "the earlier version file would vouch for files it does not describe";
  expect_no_leftovers();
}

TEST_F(PackageInstallTest, FoldersNewInTheUpdateArriveWholeWithTheirPermissions) {
  std::vector<ZipEntry> v2 = package("v2\n", "two");
  // A file before the entry of its folder, as a packer may list them.
  v2.push_back({ZipEntry::Kind::kFolder, "Halvory/maps/e1/", "", 0700});
  v2.push_back(file_entry("Halvory/maps/e1/m1.map", "map one"));
  v2.push_back(file_entry("Halvory/maps/readme.txt", "maps"));
  v2.push_back(folder_entry("Halvory/maps/"));
  ASSERT_TRUE(install(v2));

  EXPECT_EQ(file_content(working_ / "Halvory/maps/e1/m1.map"), "map one");
  EXPECT_EQ(file_content(working_ / "Halvory/maps/readme.txt"), "maps");
  EXPECT_EQ(file_content(working_ / "Halvory/data/last.txt"), "last two");
  EXPECT_EQ(file_content(working_ / "Halvory/id1/pak0.pak"), "game data");
  EXPECT_EQ(fs::status(working_ / "Halvory/maps/e1").permissions() & fs::perms::all,
            fs::perms::owner_all);
  expect_no_leftovers();
}

// Only a real folder may not be replaced: a link to one is replaced like a
// file, and on a file system that tells case apart a name differing from a
// folder's in case alone is another name.
TEST_F(PackageInstallTest, FileReplacesALinkToAFolderAndStandsBesideAFolderOfOtherCase) {
  fs::create_directory_symlink("id1", working_ / "Halvory/games");
  std::vector<ZipEntry> v2 = package("v2\n", "two");
  v2.push_back(file_entry("Halvory/games", "a file now"));
  v2.push_back(file_entry("Halvory/ID1", "upper case"));
  ASSERT_TRUE(install(v2));

  EXPECT_FALSE(fs::is_symlink(working_ / "Halvory/games"));
  EXPECT_EQ(file_content(working_ / "Halvory/games"), "a file now");
  EXPECT_EQ(file_content(working_ / "Halvory/ID1"), "upper case");
  EXPECT_EQ(file_content(working_ / "Halvory/id1/pak0.pak"), "game data");
  expect_no_leftovers();
}

// The bytes of a v2 archive whose middle entry's data is damaged.
std::string damaged_in_the_middle() {
  std::string bytes = test_support::zip_bytes(package("v2\n", "two"));
  const std::size_t header = bytes.find(kMiddle);  // the local header comes first
  bytes[header + 5000] = static_cast<char>(bytes[header + 5000] ^ 0x55);
  return bytes;
}

struct FailureCase {
  const char* name;
  std::vector<ZipEntry> extra;  // added to a good v2 archive
  std::string bytes = {};       // instead of an archive: these bytes
  // Made in the installed package before the update: a link's path and target.
  std::pair<const char*, const char*> link_before = {nullptr, nullptr};
  // The index lists the archive itself, not the good v2 it stands in for.
  bool listed = false;
  End end = End::kDiffers;
  const char* in_the_way = "";  // what a blocked installation names
  const char* dropped = "";     // an entry of the good v2 that the archive lacks
};

std::vector<FailureCase> failure_cases() {
  const std::string good = test_support::zip_bytes(package("v2\n", "two"));
  return {
      {"data_damaged_in_the_middle", {}, damaged_in_the_middle()},
      {"cut_off", {}, good.substr(0, good.size() * 2 / 3)},
      {"bytes_ahead_of_the_archive", {}, std::string(4096, 'S') + good},
      {"entry_climbing_out", {file_entry("../escape.txt", "x")}},
      {"absolute_entry", {file_entry("/tmp/package-install-escape.txt", "x")}},
      {"link_out_then_through",
       {link_entry("Halvory/out", "../.."), file_entry("Halvory/out/through.txt", "x")}},
      {"file_through_a_link_of_the_client",
       {file_entry("Halvory/linked/x.txt", "x")},
       {},
       {"Halvory/linked", "../.."},
       true,
       End::kBlocked,
       "Halvory/linked"},
      {"file_in_place_of_a_folder_holding_the_clients_files",
       {file_entry("Halvory/id1", "not a folder")},
       {},
       {},
       true,
       End::kBlocked,
       "Halvory/id1",
       "Halvory/id1/"},
      {"folder_in_place_of_the_clients_file",
       {folder_entry("Halvory/settings.cfg/")},
       {},
       {},
       true,
       End::kBlocked,
       "Halvory/settings.cfg"},
  };
}

TEST_F(PackageInstallTest, FailureBeforeTheMovesLeavesThePackageAsItWas) {
  for (const FailureCase& c : failure_cases()) {
    SCOPED_TRACE(c.name);
    if (c.link_before.first != nullptr)
      fs::create_symlink(c.link_before.second, working_ / c.link_before.first);
    const FolderTree before = snapshot(working_);
    std::vector<ZipEntry> v2 = package("v2\n", "two");
    std::vector<ZipEntry> served = v2;
    served.erase(std::remove_if(served.begin(), served.end(),
                                [&c](const ZipEntry& entry) { return entry.path == c.dropped; }),
                 served.end());
    served.insert(served.end() - 1, c.extra.begin(), c.extra.end());
    const launcher::InstallResult result =
        c.listed ? install(served) : install_in_place_of(v2, served, c.bytes);
    EXPECT_EQ(result.end, c.end) << result.detail;
    if (c.end == End::kBlocked) {
      EXPECT_EQ(result.detail, c.in_the_way);
    }
    for (const std::string& change : changed_paths(before, snapshot(working_)))
      ADD_FAILURE() << change;
    EXPECT_EQ(outside(), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists("/tmp/package-install-escape.txt"));
    expect_no_leftovers();
    if (c.link_before.first != nullptr)
      fs::remove(working_ / c.link_before.first);
  }
}

// Each file the installed package's index lists and the new one does not
// goes; what no index listed (the client's own) stays, even where it lies
// in a folder the package dropped.
TEST_F(PackageInstallTest, WhatTheNewPackageNoLongerHasIsRemoved) {
  std::vector<ZipEntry> v2 = package("v2\n", "two");
  v2.erase(v2.end() - 1);  // data/last.txt
  v2.push_back(folder_entry("Halvory/maps/"));
  v2.push_back(file_entry("Halvory/maps/m1.map", "map"));
  ASSERT_TRUE(install(v2));
  std::ofstream(working_ / "Halvory/maps/notes.txt") << "the client's notes";

  std::vector<ZipEntry> v3 = v2;
  v3.erase(v3.end() - 2, v3.end());  // the maps folder and its map
  v3.push_back(file_entry("Halvory/DATA/FIRST.TXT", "first, upper case"));
  ASSERT_TRUE(install(v3));

  EXPECT_FALSE(fs::exists(working_ / "Halvory/data/last.txt"));
  EXPECT_FALSE(fs::exists(working_ / "Halvory/maps/m1.map"));
  EXPECT_EQ(file_content(working_ / "Halvory/maps/notes.txt"), "the client's notes");
  EXPECT_EQ(file_content(working_ / "Halvory/data/middle.bin").value_or("").size(), 64u * 1024 + 3);
  EXPECT_EQ(file_content(working_ / "Halvory/settings.cfg"), "the participant's settings");
  EXPECT_EQ(file_content(working_ / "Halvory/id1/pak0.pak"), "game data");
  // A name that only changed its case is not a dropped one, wherever the
  // file system tells the two apart.
  EXPECT_EQ(file_content(working_ / "Halvory/data/first.txt"), "first two");
  expect_no_leftovers();
}

TEST_F(PackageInstallTest, AFileBecomesAFolderAndAFolderAFile) {
  std::vector<ZipEntry> v2 = package("v2\n", "two");
  v2.erase(v2.end() - 1);  // data/last.txt becomes a folder
  v2.push_back(folder_entry("Halvory/data/last.txt/"));
  v2.push_back(file_entry("Halvory/data/last.txt/inside.txt", "inside"));
  ASSERT_TRUE(install(v2));
  EXPECT_EQ(file_content(working_ / "Halvory/data/last.txt/inside.txt"), "inside");

  // And back: the folder, all of it the package's, becomes a file again.
  ASSERT_TRUE(install(package("v3\n", "three")));
  EXPECT_EQ(file_content(working_ / "Halvory/data/last.txt"), "last three");
  EXPECT_EQ(file_content(working_ / "Halvory/Version.txt"), "v3\n");
  EXPECT_FALSE(fs::exists(working_ / "Replaced"));
  expect_no_leftovers();
}

TEST_F(PackageInstallTest, KilledInstallationLeftoversAreFoundAndRemoved) {
  CurrentFolderGuard in(working_);
  EXPECT_FALSE(launcher::clear_interrupted_installation());
  fs::create_directories("Staging/Halvory/data");
  fs::create_directories("Replaced/0");
  std::ofstream("Staging/Halvory/data/first.txt") << "staged";
  std::ofstream("Halvory/Version.txt.part") << "v2";
  const FolderTree package = snapshot("Halvory", {"Version.txt.part"});

  EXPECT_TRUE(launcher::clear_interrupted_installation());
  EXPECT_FALSE(fs::exists("Staging"));
  EXPECT_FALSE(fs::exists("Replaced"));
  EXPECT_FALSE(fs::exists("Halvory/Version.txt.part"));
  EXPECT_EQ(snapshot("Halvory"), package);
}

// A link named like the staging folder or the folder of items moved aside
// (on Windows a junction, tested under Wine) goes as the link at the next
// start; the folder it leads to keeps its file.
TEST_F(PackageInstallTest, ALeftoverFoldersLinkGoesAndWhatItLeadsToStays) {
  CurrentFolderGuard in(working_);
  for (const char* leftover : {"Staging", "Replaced"}) {
    SCOPED_TRACE(leftover);
    const fs::path documents = root_.path() / (std::string(leftover) + "-documents");
    fs::create_directory(documents);
    std::ofstream(documents / "thesis.txt") << "the participant's";
    fs::create_directory_symlink(documents, leftover);

    launcher::clear_interrupted_installation();

    EXPECT_FALSE(fs::exists(fs::symlink_status(leftover)));
    EXPECT_EQ(file_content(documents / "thesis.txt"), "the participant's");
  }
}

}  // namespace
}  // namespace fault_test
