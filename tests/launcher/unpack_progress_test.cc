// Unpacking tells how far it is in entries: the archive's count is read
// beforehand, and every entry counts once unpacked, also one that is refused
// and the version file that is written last.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "archive_totals.h"
#include "current_folder_guard.h"
#include "extract_archive.h"
#include "step_progress.h"
#include "temp_dir.h"
#include "zip_maker.h"

namespace {

namespace fs = std::filesystem;
using test_support::file_entry;
using test_support::folder_entry;
using test_support::link_entry;
using test_support::ZipEntry;

// Packs a list of entries into a zip, reads the entry count back and unpacks the zip inside a
// progress scope of that size. The snapshot taken afterwards must show as many entries done as the
// archive holds, whether or not the unpacking succeeded as a whole. A separate test checks that a
// cut or absent archive gives no count.
struct UnpackCase {
  const char* name;
  std::vector<ZipEntry> entries;
  // What extract_archive must return: false once an entry is refused, although the count still
  // reaches the total.
  bool whole;
};

class UnpackProgressTest : public ::testing::TestWithParam<UnpackCase> {
 protected:
  test_support::TempDir folder_;
};

TEST_P(UnpackProgressTest, EveryEntryCountsOnceOutOfTheArchivesCount) {
  const UnpackCase& c = GetParam();
  const fs::path zip = folder_.path() / "package.zip";
  test_support::write_zip(zip, c.entries);
  const std::optional<launcher::ArchiveTotals> totals = launcher::archive_totals(zip.c_str());
  ASSERT_TRUE(totals);
  const std::uint64_t count = totals->entries;
  EXPECT_EQ(count, c.entries.size());

  fs::create_directory(folder_.path() / "into");
  // extract_archive is told no target, so the entries go to the current folder. Being one level
  // down, "../outside.txt" would point next to package.zip.
  const test_support::CurrentFolderGuard in(folder_.path() / "into");
  // Opened before the unpacking and still alive when the snapshot is read.
  const launcher::ProgressScope progress(launcher::ProgressUnit::kFiles, count);
  EXPECT_EQ(launcher::extract_archive(zip.c_str()), c.whole);
  const launcher::ProgressSnapshot seen = launcher::progress_snapshot();
  EXPECT_EQ(seen.unit, launcher::ProgressUnit::kFiles);
  EXPECT_EQ(seen.total, count);
  EXPECT_EQ(seen.done, count);
}

INSTANTIATE_TEST_SUITE_P(
    Archives, UnpackProgressTest,
    ::testing::Values(
        UnpackCase{"files_and_folders",
                   {folder_entry("Halvory/"), file_entry("Halvory/a.txt", "a"),
                    file_entry("Halvory/b/c.txt", "c"), link_entry("Halvory/l", "a.txt")},
                   true},
        UnpackCase{"with_the_version_file_last",
                   {file_entry("Halvory/Version.txt", "v2\n"), file_entry("Halvory/a.txt", "a")},
                   true},
        UnpackCase{"with_a_refused_entry",
                   {file_entry("Halvory/a.txt", "a"), file_entry("../outside.txt", "x"),
                    file_entry("Halvory/b.txt", "b")},
                   false}),
    [](const ::testing::TestParamInfo<UnpackCase>& param) {
      return std::string(param.param.name);
    });

TEST(ArchiveEntryCount, NothingForWhatIsNoWholeArchive) {
  const test_support::TempDir folder;
  const fs::path zip = folder.path() / "package.zip";
  test_support::write_zip(
      zip, {file_entry("Halvory/a.txt", std::string(4096, 'a')), file_entry("Halvory/b.txt", "b")});
  std::string bytes;
  {
    std::ifstream in(zip, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  const fs::path cut = folder.path() / "cut.zip";
  // A zip keeps its list of entries at the end, so the first half lacks it. The temporary stream
  // closes with this statement, before the file is read below.
  std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  EXPECT_FALSE(launcher::archive_totals(cut.c_str()));
  EXPECT_FALSE(launcher::archive_totals((folder.path() / "missing.zip").c_str()));
}

}  // namespace
