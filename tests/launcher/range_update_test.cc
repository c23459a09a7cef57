// What an update by ranges asks for and stages: which installed files count
// as changed, the spans of a real archive that hold them, and the staging of
// each span's bytes held to the index.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "changed_entries.h"
#include "current_folder_guard.h"
#include "file_content.h"
#include "package_index.h"
#include "package_index_file.h"
#include "range_plan.h"
#include "span_stage.h"
#include "temp_dir.h"
#include "test_data.h"
#include "zip_fields.h"
#include "zip_maker.h"

namespace launcher_test {
namespace {

namespace fs = std::filesystem;
using launcher::ByteSpan;
using launcher::IndexEntry;
using launcher::PackageIndex;
using test_support::file_entry;
using test_support::folder_entry;
using test_support::le16;
using test_support::le32;
using test_support::ZipEntry;

// The order fixes the entry numbers the tests below use: 0 is the top folder, 1 the version file,
// 2 the client, 3 the data folder, and 4 to 6 the first, empty and last files. Moving an entry
// breaks every wanted list. The client's bytes do not compress, so some 40000 bytes of archive lie
// between entries 1 and 4.
std::vector<ZipEntry> package() {
  return {
      folder_entry("Halvory/"),
      file_entry("Halvory/Version.txt", "v2\n"),
      file_entry("Halvory/brindelclient.exe", test_support::incompressible_bytes(40000, 1), 0755),
      folder_entry("Halvory/data/"),
      file_entry("Halvory/data/first.txt", "first"),
      file_entry("Halvory/data/empty.txt", ""),
      file_entry("Halvory/data/last.txt", std::string(3000, 'l'))};
}

// Every wanted entry's local header, name and compressed data lie whole
// within the span that lists it, read from the archive's own bytes.
void expect_spans_hold_entries(const std::string& zip, const PackageIndex& index,
                               const std::vector<ByteSpan>& spans) {
  for (const ByteSpan& span : spans) {
    // A span's last byte is inclusive, so it must be below the size, and the span's end is last +
    // 1 in the checks below.
    ASSERT_LT(span.last, zip.size());
    for (const std::size_t i : span.entries) {
      const IndexEntry& entry = index.entries[i];
      SCOPED_TRACE(entry.name);
      ASSERT_GE(entry.offset, span.first);
      const std::size_t header = static_cast<std::size_t>(entry.offset);
      // The 30 fixed bytes of the header must lie within the span before the two lengths at 26 and
      // 28 are read from it.
      ASSERT_LE(header + 30, span.last + 1);
      EXPECT_EQ(le32(zip, header), 0x04034b50u);
      const std::size_t name_size = le16(zip, header + 26);
      // The extra field's length is taken from the local header, because a zip's central directory
      // may give another length for the same entry.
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
  // The cases name entries up to number 6, and the helper indexes the entries with them unchecked.
  ASSERT_EQ(index.entries.size(), 7u);
  const std::uint64_t size = zip.size();
  struct Case {
    const char* name;
    std::vector<std::size_t> wanted;
    std::uint64_t max_gap;
    std::vector<std::vector<std::size_t>> spans;  // the entries of each
  };
  // With a gap of 0 only entries that touch share a span. In the last case the unwanted folder
  // entry 3 lies between 2 and 4, and its header alone is enough to split the plan in two.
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
    ASSERT_EQ(spans.size(), c.spans.size());
    for (std::size_t s = 0; s < spans.size(); ++s) {
      if (s > 0) {
        // Spans no further apart than the allowed gap should have been joined. With a gap of 100
        // and a span ending at byte 999, the next may start at 1101 at the earliest.
        EXPECT_GT(spans[s].first, spans[s - 1].last + 1 + c.max_gap);
      }
      EXPECT_EQ(spans[s].entries, c.spans[s]);
    }
    expect_spans_hold_entries(zip, index, spans);
  }
  // The last entry's span stays within the archive, short of its whole tail
  // only when the tail is longer than any header could be.
  const std::vector<ByteSpan> last = launcher::plan_spans(index, {6}, size);
  EXPECT_EQ(last.front().last, size - 1);
}

TEST(RangePlanTest, RefusesWhatNoSoundIndexAsks) {
  const std::string zip = test_support::zip_bytes(package());
  const PackageIndex index =
      launcher::parse_package_index(test_support::package_index_text(zip)).index;
  // A refused list gives an empty plan, never a part of one. Besides the empty list, these are
  // numbers out of order, a number given twice, and 7, which is one past the last entry.
  EXPECT_TRUE(launcher::plan_spans(index, {}, zip.size()).empty());
  EXPECT_TRUE(launcher::plan_spans(index, {4, 2}, zip.size()).empty());
  EXPECT_TRUE(launcher::plan_spans(index, {2, 2}, zip.size()).empty());
  EXPECT_TRUE(launcher::plan_spans(index, {7}, zip.size()).empty());
  // An archive shorter than the index says: an offset beyond its end.
  EXPECT_TRUE(launcher::plan_spans(index, {6}, index.entries[6].offset).empty());
}

// Sets up an archive, its index and an installed copy that matches it. Each test then spoils the
// copy on disk and compares the names that changed() returns.
class ChangedEntriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path zip = root_.path() / "package.zip";
    test_support::write_zip(zip, package());
    index_ = test_support::package_index_of(zip);
    // The installed package: every file as listed.
    for (const ZipEntry& entry : package()) {
      // Each folder comes before its files in package(), so the parent exists when a file is
      // opened; an output stream creates no folders.
      const fs::path path = root_.path() / entry.path;
      if (entry.kind == ZipEntry::Kind::kFolder)
        fs::create_directories(path);
      else
        std::ofstream(path, std::ios::binary) << entry.data;
    }
  }

  // entries_to_fetch() is given only the index, so the installation is found through the current
  // folder, which the guard sets for the length of the call. The names keep the order of the fetch
  // list, and the tests compare that order too.
  std::vector<std::string> changed() {
    test_support::CurrentFolderGuard in(root_.path());
    std::vector<std::string> names;
    for (const std::size_t i : launcher::entries_to_fetch(index_).fetch)
      names.push_back(index_.entries[i].name);
    return names;
  }

  test_support::TempDir root_;
  PackageIndex index_;
};

// The damage adds up from one check to the next, so the later lists include what was spoiled
// earlier.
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
  // The link's target holds exactly the client's bytes, so only its being a link can make the
  // entry count as changed.
  std::ofstream(root / "elsewhere.exe", std::ios::binary)
      << test_support::incompressible_bytes(40000, 1);
  fs::remove(root / "Halvory/brindelclient.exe");
  fs::create_symlink(root / "elsewhere.exe", root / "Halvory/brindelclient.exe");
  EXPECT_EQ(changed(), (std::vector<std::string>{"Halvory/Version.txt", "Halvory/brindelclient.exe",
                                                 "Halvory/data/first.txt", "Halvory/data/empty.txt",
                                                 "Halvory/data/last.txt"}));
  fs::remove_all(root / "Halvory/data");
  EXPECT_EQ(changed(),
            (std::vector<std::string>{"Halvory/Version.txt", "Halvory/brindelclient.exe",
                                      "Halvory/data/", "Halvory/data/first.txt",
                                      "Halvory/data/empty.txt", "Halvory/data/last.txt"}));
}

// The files can still be reached through the link with the right bytes, yet the folder and all
// three files in it are listed. The client, outside that folder, is not.
TEST_F(ChangedEntriesTest, AFolderLinkOnTheWayCountsAsChanged) {
  const fs::path root = root_.path();
  fs::rename(root / "Halvory/data", root / "real-data");
  fs::create_directory_symlink(root / "real-data", root / "Halvory/data");
  EXPECT_EQ(changed(), (std::vector<std::string>{"Halvory/Version.txt", "Halvory/data/",
                                                 "Halvory/data/first.txt", "Halvory/data/empty.txt",
                                                 "Halvory/data/last.txt"}));
}

class SpanStageTest : public ::testing::Test {
 protected:
  SpanStageTest()
      : zip_(test_support::zip_bytes(package())),
        index_(launcher::parse_package_index(test_support::package_index_text(zip_)).index) {}

  // Stages `span` from `bytes` (by default the archive's own bytes of it).
  std::optional<launcher::Staged> stage(const ByteSpan& span, std::string bytes = {}) {
    // An empty string stands for the default, so an empty part file cannot be staged through this
    // helper.
    if (bytes.empty())
      bytes = zip_.substr(span.first, span.size());
    const fs::path part = root_.path() / "span.part";
    // The unnamed stream closes at the end of this statement, so the bytes are in the file before
    // stage_span() opens it.
    std::ofstream(part, std::ios::binary) << bytes;
    test_support::CurrentFolderGuard in(root_.path());
    // A folder that is already there is no error, so several spans can be staged into the same
    // one.
    fs::create_directory("Staging");
    return launcher::stage_span(part.string().c_str(), span, index_, "Staging", fault_);
  }

  fs::path staging() const { return root_.path() / "Staging"; }

  // Must stay declared before index_: members are initialised in this order, and the index is made
  // from these bytes.
  const std::string zip_;
  const PackageIndex index_;
  test_support::TempDir root_;
  std::string fault_;
};

TEST_F(SpanStageTest, EverySpanStagesItsEntriesAsTheArchiveHoldsThem) {
  const std::vector<ZipEntry> entries = package();
  for (const std::uint64_t gap : {std::uint64_t{0}, launcher::kRangeJoinGapBytes}) {
    SCOPED_TRACE(gap);
    // Files left from the round before would otherwise satisfy the checks of this one; stage()
    // creates the folder again.
    fs::remove_all(staging());
    // Entry 5, the empty file, is left out on purpose. Without a gap, 4 and 6 get spans of their
    // own; with the joining gap, 3 and 5 come along.
    for (const ByteSpan& span : launcher::plan_spans(index_, {1, 2, 4, 6}, zip_.size(), gap)) {
      const std::optional<launcher::Staged> staged = stage(span);
      ASSERT_TRUE(staged) << fault_;
      for (const std::size_t i : span.entries) {
        const ZipEntry& entry = entries[i];
        // The version file's content is handed back in the result, and is checked there instead of
        // in the staging folder.
        if (entry.path == "Halvory/Version.txt") {
          EXPECT_EQ(staged->version, entry.data);
        } else if (entry.kind == ZipEntry::Kind::kFile) {
          EXPECT_EQ(test_support::file_content(staging() / entry.path), entry.data) << entry.path;
        }
      }
    }
    // Only a gap joined brings an entry that was not asked for.
    EXPECT_EQ(fs::exists(staging() / "Halvory/data/empty.txt"), gap != 0);
  }
}

TEST_F(SpanStageTest, BytesThatAreNotTheSpansAreRefused) {
  const ByteSpan client = launcher::plan_spans(index_, {2}, zip_.size()).front();
  const ByteSpan last = launcher::plan_spans(index_, {6}, zip_.size()).front();
  std::string altered = zip_.substr(client.first, client.size());
  // In the middle of the client's compressed data.
  const std::size_t data = 30 + le16(altered, 26) + le16(altered, 28);
  // Flipping one bit keeps the length and leaves the header as it was, so only the entry's content
  // can give the change away.
  altered[data + static_cast<std::size_t>(index_.entries[2].compressed / 2)] ^= 0x20;
  // Both ends move by one, so the length still fits the span, but the header no longer lies where
  // the index puts it.
  const ByteSpan moved{client.first + 1, client.last + 1, client.entries};
  struct Case {
    const char* name;
    ByteSpan span;
    std::string bytes;
    bool differs;  // the fault names what differed from the index
  };
  const Case cases[] = {
      {"other bytes of the same length", client, altered, true},
      {"the span of another entry", client, zip_.substr(last.first, last.size()), true},
      {"bytes from one byte further on", moved, zip_.substr(moved.first, moved.size()), false},
      {"cut short", client, zip_.substr(client.first, client.size() / 2), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(staging());
    EXPECT_FALSE(stage(c.span, c.bytes));
    // For the other two cases only the refusal is held, not that a fault is named.
    if (c.differs) {
      EXPECT_FALSE(fault_.empty());
    }
  }
}

}  // namespace
}  // namespace launcher_test
