// extract_archive against real zip archives: hostile entries write nothing
// outside the folder, ordinary ones unpack whole, the installed version file
// comes last and only after everything else.
#include "extract_archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "current_folder_guard.h"
#include "file_content.h"
#include "temp_dir.h"
#include "test_data.h"
#include "zip_maker.h"

namespace launcher_test {
namespace {

namespace fs = std::filesystem;
using test_support::CurrentFolderGuard;
using test_support::file_content;
using test_support::file_entry;
using test_support::folder_entry;
using test_support::link_entry;
using test_support::TempDir;
using test_support::write_zip;
using test_support::zip_bytes;
using test_support::ZipEntry;

class ExtractArchiveTest : public ::testing::Test {
 protected:
  // The archive lies beside the extraction folder, not in it, so nothing
  // outside the folder is there to be found unless extraction put it there.
  bool extract(const std::vector<ZipEntry>& entries) {
    write_zip(zip_, entries);
    return extract_file(zip_);
  }
  bool extract_file(const fs::path& zip) {
    CurrentFolderGuard in(dest_);
    return launcher::extract_archive(zip.string().c_str());
  }
  // Everything under the root except the archive and the extraction folder.
  std::vector<std::string> outside() const {
    std::vector<std::string> found;
    for (const fs::directory_entry& e : fs::directory_iterator(root_.path())) {
      if (e.path() != zip_ && e.path() != dest_)
        found.push_back(e.path().string());
    }
    return found;
  }

  TempDir root_;
  fs::path dest_ = root_.path() / "dest";
  fs::path zip_ = root_.path() / "archive.zip";
  void SetUp() override { fs::create_directory(dest_); }
};

struct HostileCase {
  const char* name;
  std::vector<ZipEntry> entries;
  // Inside paths that must not be links afterwards (refused links), and
  // paths that must not exist (files that would be written through a link).
  std::vector<const char*> not_links;
  std::vector<const char*> absent_inside = {};
  // Links in the folder before the unpacking: path, target.
  std::vector<std::pair<const char*, std::string>> links_before = {};
};

// Each case also carries one ordinary file, which must still be unpacked.
std::vector<HostileCase> hostile_cases(const fs::path& root) {
  const std::string abs = (root / "absolute.txt").string();
  return {
      {"dot_dot", {file_entry("../escape.txt", "x")}, {}},
      {"dot_dot_inside_path", {file_entry("sub/../../escape.txt", "x")}, {}},
      {"absolute", {file_entry(abs, "x")}, {}},
      {"link_up_then_through",
       {link_entry("out", ".."), file_entry("out/through.txt", "x")},
       {"out"}},
      {"link_absolute_then_through",
       {link_entry("out", root.string()), file_entry("out/through.txt", "x")},
       {"out"}},
      {"link_to_file_outside", {link_entry("peek", "../archive.zip")}, {"peek"}},
      {"link_climbs_above_from_subfolder",
       {folder_entry("sub/"), link_entry("sub/up", "../../")},
       {"sub/up"}},
      // "here" leads to the folder itself, so "here/.." is its parent.
      {"link_climbs_after_a_link",
       {link_entry("here", "."), link_entry("a", "here/../escape.txt"), file_entry("a", "x")},
       {}},
      {"through_a_link_already_there",
       {file_entry("out/through.txt", "x")},
       {},
       {},
       {{"out", root.string()}}},
      {"folder_entry_on_a_link_already_there", {folder_entry("out/")}, {}, {}, {{"out", ".."}}},
      {"through_a_link_that_stays_inside",
       {folder_entry("sub/"), link_entry("inner", "sub"), file_entry("inner/x", "x")},
       {},
       {"sub/x"}},
      // The folder "d" is seen as real, then replaced by a link.
      {"through_a_link_that_replaced_a_folder",
       {folder_entry("sub/"), folder_entry("d/"), folder_entry("d/"), link_entry("d", "sub"),
        file_entry("d/x", "x")},
       {},
       {"sub/x"}},
  };
}

TEST_F(ExtractArchiveTest, HostileEntriesWriteNothingOutside) {
  for (HostileCase& c : hostile_cases(root_.path())) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dest_);
    fs::create_directory(dest_);
    c.entries.push_back(file_entry("ordinary.txt", "kept"));
    for (const auto& [path, target] : c.links_before) {
      fs::create_symlink(target, dest_ / path);
    }

    EXPECT_FALSE(extract(c.entries));
    EXPECT_EQ(outside(), std::vector<std::string>{});
    EXPECT_EQ(file_content(dest_ / "ordinary.txt"), "kept");
    for (const char* name : c.not_links) {
      EXPECT_FALSE(fs::is_symlink(dest_ / name)) << name;
    }
    for (const char* name : c.absent_inside) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(dest_ / name))) << name;
    }
    EXPECT_FALSE(fs::is_symlink(dest_ / "a"));
  }
}

TEST_F(ExtractArchiveTest, LinksThatStayInsideAreKept) {
  ASSERT_TRUE(
      extract({folder_entry("lib/"), file_entry("lib/tool.so", "code"), folder_entry("bin/"),
               link_entry("bin/tool", "../lib/tool.so"), link_entry("readme", "lib/tool.so")}));
  EXPECT_EQ(fs::read_symlink(dest_ / "bin/tool"), "../lib/tool.so");
  EXPECT_EQ(file_content(dest_ / "bin/tool"), "code");
  EXPECT_EQ(file_content(dest_ / "readme"), "code");
}

TEST_F(ExtractArchiveTest, OverwritesWithoutAskingAndKeepsTheExecutableBit) {
  fs::create_directories(dest_ / "Halvory");
  {
    std::ofstream old(dest_ / "Halvory/brindelclient.exe");
    old << "an older and longer client";
  }
  ASSERT_TRUE(
      extract({folder_entry("Halvory/"), file_entry("Halvory/brindelclient.exe", "new", 0755),
               file_entry("Halvory/data.txt", "data", 0644)}));
  EXPECT_EQ(file_content(dest_ / "Halvory/brindelclient.exe"), "new");
  struct stat status {};
  ASSERT_EQ(stat((dest_ / "Halvory/brindelclient.exe").c_str(), &status), 0);
  EXPECT_NE(status.st_mode & S_IXUSR, 0u);
  ASSERT_EQ(stat((dest_ / "Halvory/data.txt").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & S_IXUSR, 0u);

  // The same archive a second time replaces what the first one left.
  EXPECT_TRUE(extract_file(zip_));
  EXPECT_EQ(file_content(dest_ / "Halvory/brindelclient.exe"), "new");
}

TEST_F(ExtractArchiveTest, VersionFileIsWrittenOnlyWhenEverythingElseWas) {
  // First in the archive, as a packer may well put it.
  ASSERT_TRUE(extract({file_entry("Halvory/Version.txt", "v9\n"), folder_entry("Halvory/"),
                       file_entry("Halvory/a.txt", "a")}));
  EXPECT_EQ(file_content(dest_ / "Halvory/Version.txt"), "v9\n");

  fs::remove_all(dest_ / "Halvory");
  EXPECT_FALSE(extract({file_entry("Halvory/Version.txt", "v9\n"), file_entry("Halvory/a.txt", "a"),
                        file_entry("../escape.txt", "x")}));
  EXPECT_EQ(file_content(dest_ / "Halvory/a.txt"), "a");
  EXPECT_FALSE(fs::exists(dest_ / "Halvory/Version.txt"));
}

TEST_F(ExtractArchiveTest, DamagedOrMissingArchivesAreReported) {
  const std::string good =
      zip_bytes({file_entry("one.txt", std::string(100000, 'a')), file_entry("two.txt", "two")});
  std::string corrupt = good;
  corrupt[200] = static_cast<char>(corrupt[200] ^ 0x55);  // inside one.txt's data
  // Bytes that do not pack are stored as they are: only the CRC tells.
  std::string crc_mismatch =
      zip_bytes({file_entry("noise.bin", test_support::incompressible_bytes(100000, 3))});
  crc_mismatch[5000] = static_cast<char>(crc_mismatch[5000] ^ 0x55);
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"cut_in_half", good.substr(0, good.size() / 2)},
      {"data_corrupted", corrupt},
      {"stored_data_failing_its_crc", crc_mismatch},
      {"not_a_zip", "this is plain text, not an archive"},
      {"empty_file", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(zip_, std::ios::binary | std::ios::trunc) << c.bytes;
    EXPECT_FALSE(extract_file(zip_));
  }
  EXPECT_FALSE(extract_file(root_.path() / "no-such.zip"));
}

}  // namespace
}  // namespace launcher_test
