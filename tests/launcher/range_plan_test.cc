// What an update by ranges asks for: the spans of the entries to fetch in a
// real archive, and which installed files count as changed.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "changed_entries.h"
#include "current_folder_guard.h"
#include "package_index.h"
#include "package_index_file.h"
#include "range_plan.h"
#include "temp_dir.h"
#include "zip_maker.h"

namespace launcher_test {
namespace {

namespace fs = std::filesystem;
using launcher::ByteSpan;
using launcher::IndexEntry;
using launcher::PackageIndex;
using test_support::file_entry;
using test_support::folder_entry;
using test_support::ZipEntry;

// The tests name these entries by position, 0 for "Halvory/" up to 6 for last.txt, so adding or
// reordering one means revising the tables below. Folders stand before their files, which SetUp
// relies on when it writes the package to disk.
std::vector<ZipEntry> package() {
  return {folder_entry("Halvory/"),
          file_entry("Halvory/Version.txt", "v2\n"),
          file_entry("Halvory/brindelclient.exe", std::string(40000, 'c'), 0755),
          folder_entry("Halvory/data/"),
          file_entry("Halvory/data/first.txt", "first"),
          file_entry("Halvory/data/empty.txt", ""),
          file_entry("Halvory/data/last.txt", std::string(3000, 'l'))};
}

// Goes from the highest byte down, so the byte at `at` ends up lowest: 50 4b 03 04 gives
// 0x04034b50. The cast to unsigned char keeps bytes from 0x80 up from being sign-extended over the
// others. The caller makes sure that four bytes are there.
std::uint32_t le32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

// The shift binds tighter than the bitwise or, so only the second byte is moved up: 1e 00 reads as
// 30.
std::uint16_t le16(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// Every wanted entry's local header, name and compressed data lie whole
// within the span that lists it, read from the archive's own bytes.
void expect_spans_hold_entries(const std::string& zip, const PackageIndex& index,
                               const std::vector<ByteSpan>& spans) {
  for (const ByteSpan& span : spans) {
    // A span's last byte is inclusive, so it may be at most size - 1. A failed ASSERT leaves only
    // this helper; the calling test goes on.
    ASSERT_LT(span.last, zip.size());
    for (const std::size_t i : span.entries) {
      const IndexEntry& entry = index.entries[i];
      SCOPED_TRACE(entry.name);
      ASSERT_GE(entry.offset, span.first);
      const std::size_t header = static_cast<std::size_t>(entry.offset);
      // 30 bytes is the fixed part of a ZIP local header. The check is fatal because the reads
      // below take bytes from that part, and last + 1 turns the inclusive end into one past it.
      ASSERT_LE(header + 30, span.last + 1);
      EXPECT_EQ(le32(zip, header), 0x04034b50u);
      // The name and extra lengths are read from the local header itself, since the extra field
      // there may differ in length from the one in the central directory.
      const std::size_t name_size = le16(zip, header + 26);
      const std::size_t extra_size = le16(zip, header + 28);
      EXPECT_EQ(zip.substr(header + 30, name_size), entry.name);
      EXPECT_LE(header + 30 + name_size + extra_size + entry.compressed, span.last + 1);
    }
  }
}

TEST(RangePlanTest, SpansHoldTheWantedEntriesOfARealArchive) {
  const std::string zip = test_support::zip_bytes(package());
  const PackageIndex index =
      launcher::parse_package_index(test_support::package_index_text(zip)).index;
  ASSERT_EQ(index.entries.size(), 7u);
  const std::uint64_t size = zip.size();
  struct Case {
    const char* name;
    std::vector<std::size_t> wanted;
    std::uint64_t max_gap;
    // Includes the entries that lie in a joined gap, not just the wanted ones.
    std::vector<std::vector<std::size_t>> spans;  // the entries of each
  };
  // Between entries 1 and 4 lie the client and the data folder. Their headers and names alone take
  // 55 + 43 = 98 bytes, and the client's data brings the gap over 100, so that limit splits the
  // span. In the last case the folder's 43 bytes are enough to split, as no gap is allowed.
  const Case cases[] = {
      {"one entry in the middle", {2}, 0, {{2}}},
      {"the last entry, up to the central directory", {6}, 0, {{6}}},
      {"neighbours make one span", {4, 5}, 0, {{4, 5}}},
      {"a small gap is joined, its entries with it",
       {1, 4},
       launcher::kRangeJoinGapBytes,
       {{1, 2, 3, 4}}},
      {"a gap larger than allowed is asked around", {1, 4}, 100, {{1}, {4}}},
      {"every file", {1, 2, 4, 5, 6}, 0, {{1, 2}, {4, 5, 6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<ByteSpan> spans = launcher::plan_spans(index, c.wanted, size, c.max_gap);
    // Fatal, because the loop below uses the same position in both lists.
    ASSERT_EQ(spans.size(), c.spans.size());
    for (std::size_t s = 0; s < spans.size(); ++s) {
      if (s > 0) {
        // Spans any closer should have been joined. With a last byte of 99 and a gap of 100
        // allowed, the next span may start at 201 but not at 200.
        EXPECT_GT(spans[s].first, spans[s - 1].last + 1 + c.max_gap);
      }
      EXPECT_EQ(spans[s].entries, c.spans[s]);
    }
    expect_spans_hold_entries(zip, index, spans);
  }
  // The last entry's span stays within the archive, short of its whole tail
  // only when the tail is longer than any header could be.
  const std::vector<ByteSpan> last = launcher::plan_spans(index, {6}, size);
  // No entry follows to bound the last one, so its span runs on through the short central
  // directory to the final byte.
  EXPECT_EQ(last.front().last, size - 1);
}

// A refusal is an empty plan, the same answer as for nothing wanted, so a caller cannot tell the
// two apart from the result.
TEST(RangePlanTest, RefusesWhatNoSoundIndexAsks) {
  const std::string zip = test_support::zip_bytes(package());
  const PackageIndex index =
      launcher::parse_package_index(test_support::package_index_text(zip)).index;
  EXPECT_TRUE(launcher::plan_spans(index, {}, zip.size()).empty());
  // Wanted positions must strictly increase: neither a step back nor, in the next line, a repeat
  // is accepted.
  EXPECT_TRUE(launcher::plan_spans(index, {4, 2}, zip.size()).empty());
  EXPECT_TRUE(launcher::plan_spans(index, {2, 2}, zip.size()).empty());
  // With seven entries the highest position is 6, so 7 is the first one out of range.
  EXPECT_TRUE(launcher::plan_spans(index, {7}, zip.size()).empty());
  // An archive shorter than the index says: an offset beyond its end.
  EXPECT_TRUE(launcher::plan_spans(index, {6}, index.entries[6].offset).empty());
}

// The temporary folder stands for the folder the launcher runs in, with the package below it.
// Index and installed files come from the same package(), so at the start they agree and each test
// makes its own differences.
class ChangedEntriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path zip = root_.path() / "package.zip";
    test_support::write_zip(zip, package());
    index_ = test_support::package_index_of(zip);
    // The installed package: every file as listed.
    for (const ZipEntry& entry : package()) {
      const fs::path path = root_.path() / entry.path;
      // An ofstream does not create missing folders; this works because each folder's entry comes
      // before the files in it.
      if (entry.kind == ZipEntry::Kind::kFolder)
        fs::create_directories(path);
      else
        std::ofstream(path, std::ios::binary) << entry.data;
    }
  }

  // entries_to_fetch is given the index alone and looks for the installed files from the current
  // folder, so root_ has to be that folder while it runs. The names come back in the order it
  // lists them.
  std::vector<std::string> changed() {
    test_support::CurrentFolderGuard in(root_.path());
    std::vector<std::string> names;
    for (const std::size_t i : launcher::entries_to_fetch(index_))
      names.push_back(index_.entries[i].name);
    return names;
  }

  test_support::TempDir root_;
  PackageIndex index_;
};

TEST_F(ChangedEntriesTest, OnlyFilesWithoutTheListedBytesAreFetched) {
  // The version file is written last from what was fetched: it always comes.
  EXPECT_EQ(changed(), std::vector<std::string>{"Halvory/Version.txt"});
  const fs::path root = root_.path();
  // The same size with other bytes, a missing file, a folder in a file's
  // place, a link to the right bytes, and a missing folder.
  std::ofstream(root / "Halvory/data/first.txt", std::ios::binary) << "FIRST";
  fs::remove(root / "Halvory/data/last.txt");
  fs::remove(root / "Halvory/data/empty.txt");
  fs::create_directory(root / "Halvory/data/empty.txt");
  std::ofstream(root / "elsewhere.exe", std::ios::binary) << std::string(40000, 'c');
  fs::remove(root / "Halvory/brindelclient.exe");
  fs::create_symlink(root / "elsewhere.exe", root / "Halvory/brindelclient.exe");
  // The list follows the index, not the order of the damage above: empty.txt comes before
  // last.txt. The data folder itself is not listed, since it still exists as a folder.
  EXPECT_EQ(changed(), (std::vector<std::string>{"Halvory/Version.txt", "Halvory/brindelclient.exe",
                                                 "Halvory/data/first.txt", "Halvory/data/empty.txt",
                                                 "Halvory/data/last.txt"}));
  fs::remove_all(root / "Halvory/data");
  EXPECT_EQ(changed(),
            (std::vector<std::string>{"Halvory/Version.txt", "Halvory/brindelclient.exe",
                                      "Halvory/data/", "Halvory/data/first.txt",
                                      "Halvory/data/empty.txt", "Halvory/data/last.txt"}));
}

// Through the link each file is still found with its right bytes, yet the folder and the three
// files below it are listed. The client, whose path does not pass through the link, is not.
TEST_F(ChangedEntriesTest, AFolderLinkOnTheWayCountsAsChanged) {
  const fs::path root = root_.path();
  fs::rename(root / "Halvory/data", root / "real-data");
  fs::create_directory_symlink(root / "real-data", root / "Halvory/data");
  EXPECT_EQ(changed(), (std::vector<std::string>{"Halvory/Version.txt", "Halvory/data/",
                                                 "Halvory/data/first.txt", "Halvory/data/empty.txt",
                                                 "Halvory/data/last.txt"}));
}

}  // namespace
}  // namespace launcher_test
