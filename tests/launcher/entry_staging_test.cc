// The staging of indexed entries on several workers, against real archives
// (zip_maker, and the publishing tool's writer for Zstandard entries) and
// their index: every entry byte for byte and listed in index
// order whatever order the workers finish in; a local header that differs
// from its line in method, flags or sizes, or that asks for encryption, is
// refused, and so is an archive that goes on past the index's last entry;
// the first entry that fails stops every worker, those waiting for
// bytes that never come included; a worker that throws stops the staging
// and not the program.
#include "entry_staging.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "current_folder_guard.h"
#include "file_bytes.h"
#include "file_content.h"
#include "growing_part.h"
#include "package_index.h"
#include "package_index_file.h"
#include "package_install.h"
#include "temp_dir.h"
#include "test_data.h"
#include "zip_fields.h"
#include "zip_maker.h"
#include "zstd_zip.h"

namespace launcher_test {
namespace {

namespace fs = std::filesystem;
using launcher::ArchiveBytes;
using launcher::IndexedStaging;
using launcher::PackageIndex;
using test_support::file_content;
using test_support::file_entry;
using test_support::folder_entry;
using test_support::ZipEntry;
using End = IndexedStaging::End;

std::vector<ZipEntry> package() {
  return {folder_entry("Halvory/"),
          file_entry("Halvory/Version.txt", "v7\n"),
          file_entry("Halvory/brindelclient.exe", test_support::incompressible_bytes(300000, 3)),
          folder_entry("Halvory/data/"),
          file_entry("Halvory/data/text.txt", std::string(700000, 't') + "end"),
          file_entry("Halvory/data/empty.txt", ""),
          file_entry("Halvory/deep/er/still/file.bin", test_support::incompressible_bytes(5000, 4)),
          file_entry("Halvory/data/last.bin", test_support::incompressible_bytes(400000, 5))};
}

PackageIndex index_of(const std::string& zip) {
  return launcher::parse_package_index(test_support::package_index_text(zip)).index;
}

// A complete archive's bytes, but a read before `held_below` waits until the
// staging has finished `wanted` entries: the entries at the end of the
// archive are released first.
class LaterBytesFirst final : public ArchiveBytes {
 public:
  LaterBytesFirst(const char* path, std::uint64_t held_below,
                  const std::atomic<std::uint64_t>& staged, std::uint64_t wanted)
      : file_(path), held_below_(held_below), staged_(staged), wanted_(wanted) {}

  Got wait_for(std::uint64_t end, const std::atomic<bool>& stop) override {
    return file_.wait_for(end, stop);
  }
  Got read(std::uint64_t offset, void* data, std::size_t size,
           const std::atomic<bool>& stop) override {
    if (offset < held_below_) {
      std::unique_lock<std::mutex> lock(mutex_);
      // The count moves without a notice of its own: look again now and then.
      while (staged_.load() < wanted_ && !stop.load())
        changed_.wait_for(lock, std::chrono::milliseconds(2));
      if (stop.load())
        return Got::kStopped;
    }
    return file_.read(offset, data, size, stop);
  }
  void wake() override { changed_.notify_all(); }

 private:
  launcher::FileBytes file_;
  const std::uint64_t held_below_;
  const std::atomic<std::uint64_t>& staged_;
  const std::uint64_t wanted_;
  std::mutex mutex_;
  std::condition_variable changed_;
};

// A complete archive's bytes whose reads at `throw_at` throw, as an
// allocation that failed would.
class ThrowingBytes final : public ArchiveBytes {
 public:
  ThrowingBytes(const char* path, std::uint64_t throw_at) : file_(path), throw_at_(throw_at) {}
  Got wait_for(std::uint64_t end, const std::atomic<bool>& stop) override {
    return file_.wait_for(end, stop);
  }
  Got read(std::uint64_t offset, void* data, std::size_t size,
           const std::atomic<bool>& stop) override {
    if (offset == throw_at_)
      throw std::bad_alloc();
    return file_.read(offset, data, size, stop);
  }
  void wake() override {}

 private:
  launcher::FileBytes file_;
  const std::uint64_t throw_at_;
};

class EntryStagingTest : public ::testing::Test {
 protected:
  EntryStagingTest() : zip_(test_support::zip_bytes(package())), index_(index_of(zip_)) {
    fs::create_directory(staging_);
  }

  // Stores `bytes` (by default the archive) as the archive's file.
  std::string store(const std::string& bytes = {}) {
    std::ofstream(archive_, std::ios::binary | std::ios::trunc) << (bytes.empty() ? zip_ : bytes);
    return archive_.string();
  }

  IndexedStaging stage(ArchiveBytes& source, unsigned workers,
                       std::atomic<std::uint64_t>* staged = nullptr) {
    launcher::StagingOptions options;
    options.workers = workers;
    options.staged = staged;
    return launcher::stage_indexed(index_, launcher::every_line(index_), source, staging_, true,
                                   options);
  }

  // Every file of the package in the staging but the version file, byte for
  // byte, and every entry listed once, in index order.
  void expect_whole(const IndexedStaging& result) {
    ASSERT_EQ(result.end, End::kStaged) << result.fault;
    ASSERT_TRUE(result.staged);
    std::vector<std::string> listed;
    for (const launcher::StagedEntry& entry : result.staged->entries)
      listed.push_back(entry.path.generic_string());
    std::vector<std::string> expected;
    for (const ZipEntry& entry : package()) {
      if (entry.path == "Halvory/Version.txt") {
        EXPECT_EQ(result.staged->version, entry.data);
        EXPECT_FALSE(fs::exists(staging_ / entry.path));
        continue;
      }
      expected.push_back(launcher::staged_path(entry.path));
      if (entry.kind == ZipEntry::Kind::kFolder)
        EXPECT_TRUE(fs::is_directory(staging_ / entry.path)) << entry.path;
      else
        EXPECT_TRUE(file_content(staging_ / entry.path) == entry.data) << entry.path;
    }
    EXPECT_EQ(listed, expected);
  }

  std::size_t line_named(const std::string& name) const {
    for (std::size_t i = 0; i < index_.entries.size(); ++i) {
      if (index_.entries[i].name == name)
        return i;
    }
    ADD_FAILURE() << name << " is not in the index";
    return 0;
  }

  test_support::TempDir root_;
  const fs::path archive_ = root_.path() / "package.zip";
  const fs::path staging_ = root_.path() / "Staging";
  const std::string zip_;
  PackageIndex index_;
};

TEST_F(EntryStagingTest, EveryWorkerCountStagesThePackageByteForByte) {
  for (const unsigned workers : {1u, 2u, 5u, 64u}) {
    SCOPED_TRACE(workers);
    fs::remove_all(staging_);
    fs::create_directory(staging_);
    launcher::FileBytes source(store().c_str());
    std::atomic<std::uint64_t> staged{0};
    expect_whole(stage(source, workers, &staged));
    EXPECT_EQ(staged.load(), index_.entries.size());
  }
}

TEST_F(EntryStagingTest, EntriesThatFinishOutOfOrderAreListedInIndexOrderAndInstall) {
  // Every line has a worker of its own, and only the last entry's bytes
  // come before an entry has finished: the last entry finishes first.
  const launcher::IndexEntry& last = index_.entries.back();
  std::atomic<std::uint64_t> staged{0};
  LaterBytesFirst source(store().c_str(), last.offset, staged, 1);
  const IndexedStaging result =
      stage(source, static_cast<unsigned>(index_.entries.size()), &staged);
  expect_whole(result);
  ASSERT_TRUE(result.staged);
  // And it installs as any staging does, the version file last.
  test_support::CurrentFolderGuard in(root_.path());
  ASSERT_TRUE(launcher::install_staged(*result.staged, index_));
  for (const ZipEntry& entry : package()) {
    if (entry.kind == ZipEntry::Kind::kFile) {
      EXPECT_TRUE(file_content(root_.path() / entry.path) == entry.data) << entry.path;
    }
  }
  EXPECT_FALSE(fs::exists(staging_));
}

TEST_F(EntryStagingTest, ArchiveThatGoesOnWithEntriesTheIndexDoesNotListDiffers) {
  std::vector<ZipEntry> more = package();
  more.push_back(file_entry("Halvory/unlisted.txt", "not in the index"));
  launcher::FileBytes source(store(test_support::zip_bytes(more)).c_str());
  const IndexedStaging result = stage(source, 3);
  EXPECT_EQ(result.end, End::kDiffers);
  EXPECT_NE(result.fault.find("not followed by the central directory"), std::string::npos)
      << result.fault;
  EXPECT_FALSE(result.staged);
}

TEST_F(EntryStagingTest, FirstEntryThatDiffersStopsWorkersWaitingForBytesThatNeverCome) {
  // The archive arrives up to the end of the client's data, which is
  // altered; the rest never comes and the download never ends, so a worker
  // waiting for it returns only when it is stopped.
  const launcher::IndexEntry& client = index_.entries[line_named("Halvory/brindelclient.exe")];
  const launcher::IndexEntry& after = index_.entries[line_named("Halvory/data/")];
  std::string bytes = zip_.substr(0, static_cast<std::size_t>(after.offset));
  const std::size_t header = static_cast<std::size_t>(client.offset);
  const std::size_t data =
      header + 30 + test_support::le16(bytes, header + 26) + test_support::le16(bytes, header + 28);
  bytes[data + client.compressed / 2] = static_cast<char>(bytes[data + client.compressed / 2] ^ 1);
  const fs::path part_path = root_.path() / "package.zip.part";
  std::ofstream(part_path, std::ios::binary) << bytes;
  launcher::GrowingPart part(part_path.string());
  part.offered(bytes.size());
  const IndexedStaging result = stage(part, 4);
  EXPECT_EQ(result.end, End::kDiffers);
  EXPECT_NE(result.fault.find(client.name), std::string::npos) << result.fault;
  EXPECT_FALSE(result.staged);
}

TEST_F(EntryStagingTest, WorkerThatThrowsStopsTheStaging) {
  const launcher::IndexEntry& text = index_.entries[line_named("Halvory/data/text.txt")];
  ThrowingBytes source(store().c_str(), text.offset);
  const IndexedStaging result = stage(source, 3);
  EXPECT_EQ(result.end, End::kBroken);
  EXPECT_NE(result.fault.find("the staging stopped"), std::string::npos) << result.fault;
  EXPECT_FALSE(result.staged);
}

// Zstandard entries stage as deflated ones do: from the complete file and
// from a part read while it downloads, on one worker and on several.
TEST_F(EntryStagingTest, ZstandardEntriesStageByteForByteOnEveryKindOfSource) {
  const std::string zstd = test_support::zstd_zip_bytes(package());
  index_ = index_of(zstd);
  ASSERT_EQ(index_.entries[line_named("Halvory/data/text.txt")].method, 93u);
  ASSERT_EQ(index_.entries[line_named("Halvory/data/last.bin")].method, 0u) << "incompressible";
  for (const unsigned workers : {1u, 4u}) {
    SCOPED_TRACE(workers);
    {
      fs::remove_all(staging_);
      fs::create_directory(staging_);
      launcher::FileBytes source(store(zstd).c_str());
      expect_whole(stage(source, workers));
    }
    fs::remove_all(staging_);
    fs::create_directory(staging_);
    const fs::path part_path = root_.path() / "package.zip.part";
    std::ofstream(part_path, std::ios::binary | std::ios::trunc) << zstd;
    launcher::GrowingPart part(part_path.string());
    part.offered(zstd.size());
    part.complete();
    expect_whole(stage(part, workers));
  }
}

// What a server holds against the index's method: the entry differs, both
// ways, and so does a frame that is no Zstandard frame.
struct MethodCase {
  const char* name;
  bool index_of_zstd;  // else the index of the deflated archive
  bool serves_zstd;    // else the deflated archive
  bool damages_frame;  // the first bytes of text.txt's frame altered
  const char* fault;
};

void PrintTo(const MethodCase& c, std::ostream* out) {
  *out << c.name;
}

class MethodTest : public EntryStagingTest, public ::testing::WithParamInterface<MethodCase> {};

TEST_P(MethodTest, AnEntryStoredOtherwiseThanItsLineDiffers) {
  const MethodCase& c = GetParam();
  const std::string zstd = test_support::zstd_zip_bytes(package());
  if (c.index_of_zstd)
    index_ = index_of(zstd);
  std::string served = c.serves_zstd ? zstd : zip_;
  const launcher::IndexEntry& text = index_.entries[line_named("Halvory/data/text.txt")];
  if (c.damages_frame) {
    const std::size_t header = static_cast<std::size_t>(text.offset);
    const std::size_t data = header + 30 + test_support::le16(served, header + 26) +
                             test_support::le16(served, header + 28);
    served[data] = static_cast<char>(served[data] ^ 0xFF);
  }
  launcher::FileBytes source(store(served).c_str());
  // One worker: the entries fail in the index's order; the first one
  // compressed either way (zip_maker compresses even where that grows the
  // entry) is named.
  const IndexedStaging result = stage(source, 1);
  EXPECT_EQ(result.end, End::kDiffers);
  if (c.damages_frame) {
    EXPECT_NE(result.fault.find("\"" + text.name + "\""), std::string::npos) << result.fault;
  }
  EXPECT_NE(result.fault.find(c.fault), std::string::npos) << result.fault;
  EXPECT_FALSE(result.staged);
}

INSTANTIATE_TEST_SUITE_P(
    Methods, MethodTest,
    ::testing::Values(MethodCase{"zstd_served_where_the_index_says_deflated", false, true, false,
                                 "another compression method ("},
                      MethodCase{"deflated_served_where_the_index_says_zstd", true, false, false,
                                 "another compression method (8, the index "},
                      MethodCase{"a_frame_that_is_no_zstandard_frame", true, true, true,
                                 "cannot be decompressed"}),
    [](const ::testing::TestParamInfo<MethodCase>& param) {
      return std::string(param.param.name);
    });

// One field of one entry's local header, changed in the archive the index
// describes.
struct HeaderCase {
  const char* name;
  const char* entry;
  void (*change)(std::string& zip, std::size_t header, const launcher::IndexEntry& line);
  const char* fault;  // what the refusal says; null where the entry stages
};

void PrintTo(const HeaderCase& c, std::ostream* out) {
  *out << c.name;
}

constexpr std::size_t kFlags = 6;
constexpr std::size_t kMethod = 8;
constexpr std::size_t kCrc = 14;
constexpr std::size_t kCompressed = 18;
constexpr std::size_t kSize = 22;
constexpr std::uint16_t kDataDescriptor = 1u << 3;

void set_flag(std::string& zip, std::size_t header, std::uint16_t flag) {
  test_support::set_le16(
      zip, header + kFlags,
      static_cast<std::uint16_t>(test_support::le16(zip, header + kFlags) | flag));
}

// The header as a packer that knows the sizes up front writes it: no data
// descriptor, the line's CRC-32 and sizes in the header.
void sizes_in_header(std::string& zip, std::size_t header, const launcher::IndexEntry& line) {
  test_support::set_le16(
      zip, header + kFlags,
      static_cast<std::uint16_t>(test_support::le16(zip, header + kFlags) & ~kDataDescriptor));
  test_support::set_le32(zip, header + kCrc, line.crc32);
  test_support::set_le32(zip, header + kCompressed, static_cast<std::uint32_t>(line.compressed));
  test_support::set_le32(zip, header + kSize, static_cast<std::uint32_t>(line.size));
}

std::vector<HeaderCase> header_cases() {
  return {
      {"sizes_in_the_header_as_the_index_says", "Halvory/data/text.txt",
       [](std::string& zip, std::size_t header, const launcher::IndexEntry& line) {
         sizes_in_header(zip, header, line);
       },
       nullptr},
      {"stored_where_the_index_says_deflated", "Halvory/data/text.txt",
       [](std::string& zip, std::size_t header, const launcher::IndexEntry&) {
         test_support::set_le16(zip, header + kMethod, 0);
       },
       "another compression method"},
      {"a_method_the_index_cannot_name", "Halvory/data/text.txt",
       [](std::string& zip, std::size_t header, const launcher::IndexEntry&) {
         test_support::set_le16(zip, header + kMethod, 12);  // bzip2
       },
       "another compression method"},
      {"encrypted", "Halvory/brindelclient.exe",
       [](std::string& zip, std::size_t header, const launcher::IndexEntry&) {
         set_flag(zip, header, 1u << 0);
       },
       "encryption"},
      {"strongly_encrypted", "Halvory/brindelclient.exe",
       [](std::string& zip, std::size_t header, const launcher::IndexEntry&) {
         set_flag(zip, header, 1u << 6);
       },
       "encryption"},
      {"header_values_masked", "Halvory/brindelclient.exe",
       [](std::string& zip, std::size_t header, const launcher::IndexEntry&) {
         set_flag(zip, header, 1u << 13);
       },
       "encryption"},
      {"another_crc32_in_the_header", "Halvory/data/text.txt",
       [](std::string& zip, std::size_t header, const launcher::IndexEntry& line) {
         sizes_in_header(zip, header, line);
         test_support::set_le32(zip, header + kCrc, line.crc32 ^ 1u);
       },
       "CRC-32"},
      {"another_compressed_size_in_the_header", "Halvory/data/text.txt",
       [](std::string& zip, std::size_t header, const launcher::IndexEntry& line) {
         sizes_in_header(zip, header, line);
         test_support::set_le32(zip, header + kCompressed,
                                static_cast<std::uint32_t>(line.compressed + 1));
       },
       "sizes"},
      {"another_size_in_the_header", "Halvory/data/text.txt",
       [](std::string& zip, std::size_t header, const launcher::IndexEntry& line) {
         sizes_in_header(zip, header, line);
         test_support::set_le32(zip, header + kSize, static_cast<std::uint32_t>(line.size - 1));
       },
       "sizes"},
      {"another_name_of_the_same_length", "Halvory/data/text.txt",
       [](std::string& zip, std::size_t header, const launcher::IndexEntry&) {
         zip[header + 30 + 8] = 'D';  // "Halvory/Data/text.txt"
       },
       "names another entry"},
      {"extra_fields_that_run_past_their_end", "Halvory/data/text.txt",
       [](std::string& zip, std::size_t header, const launcher::IndexEntry&) {
         const std::size_t extra = header + 30 + test_support::le16(zip, header + 26);
         test_support::set_le16(zip, extra + 2, 0xFFF0);
       },
       "extra fields"},
  };
}

class LocalHeaderTest : public EntryStagingTest,
                        public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(LocalHeaderTest, HeaderIsHeldToItsLine) {
  const HeaderCase& c = GetParam();
  const launcher::IndexEntry& line = index_.entries[line_named(c.entry)];
  std::string changed = zip_;
  c.change(changed, static_cast<std::size_t>(line.offset), line);
  launcher::FileBytes source(store(changed).c_str());
  const IndexedStaging result = stage(source, 3);
  if (c.fault == nullptr) {
    expect_whole(result);
    return;
  }
  EXPECT_EQ(result.end, End::kDiffers);
  EXPECT_NE(result.fault.find("\"" + line.name + "\""), std::string::npos) << result.fault;
  EXPECT_NE(result.fault.find(c.fault), std::string::npos) << result.fault;
  EXPECT_FALSE(result.staged);
}

INSTANTIATE_TEST_SUITE_P(Headers, LocalHeaderTest, ::testing::ValuesIn(header_cases()),
                         [](const ::testing::TestParamInfo<HeaderCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace launcher_test
